// The unsaved-changes prompt, shown while a close waits for an answer.
import { useRef } from 'react';
import { documents } from '../services/services';
import { useFocusTrap } from '../base/focusTrap';
import { usePage } from '../state/pageState';
import { useUi } from '../state/store';

export function ClosePrompt() {
  const pending = usePage((state) => state.pendingClose);
  const busy = usePage((state) => state.promptBusy);
  const name = useUi((state) => (pending ? state.tabs.find((tab) => tab.id === pending.tabId)?.name : undefined));
  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog, pending !== null);
  if (!pending) return null;

  return (
    <div className="modal-overlay" onClick={() => documents.cancelPrompt()}>
      <div
        ref={dialog}
        className="confirm-dialog unsaved-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="unsaved-title"
        onClick={(event) => event.stopPropagation()}
      >
        <h2 id="unsaved-title">{`Do you want to save the changes you made to ${name ?? 'Untitled'}?`}</h2>
        <p>Your changes will be lost if you don&apos;t save them.</p>
        <div className="confirm-buttons">
          <button
            type="button"
            className="confirm-primary"
            disabled={busy}
            data-initial-focus
            onClick={() => void documents.saveFromPrompt()}
          >
            Save
          </button>
          <button type="button" disabled={busy} onClick={() => documents.discardFromPrompt()}>
            Don&apos;t Save
          </button>
          <button type="button" disabled={busy} onClick={() => documents.cancelPrompt()}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
