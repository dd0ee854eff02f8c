// What the page says about open files that another program changed or removed, and about line
// ends a save will change: the notices along the bottom of the editor, and the question at a
// refused save.
import { useRef } from 'react';
import { diskSync } from '../services/services';
import { useFocusTrap } from '../base/focusTrap';
import { dismissMixedLineEnds, mixedLineEndsText, useMixedLineEnds } from '../state/lineEnds';
import { usePage } from '../state/pageState';
import { activeTab, useUi, type EditorTab } from '../state/store';

/** The notices about the active document, stacked along the bottom of the editor. */
export function DiskNoticeBar() {
  const tab = useUi(activeTab);
  if (!tab) return null;
  return (
    <div className="editor-notices">
      <LineEndNotice tab={tab} />
      <DiskNotice tab={tab} />
    </div>
  );
}

function LineEndNotice({ tab }: { tab: EditorTab }) {
  const mixed = useMixedLineEnds(tab.path);
  if (mixed === null) return null;
  return (
    <div className="editor-notice line-end-notice" role="status">
      <span>{mixedLineEndsText(tab.name, mixed)}</span>
      <button type="button" onClick={() => dismissMixedLineEnds(tab.path)}>
        OK
      </button>
    </div>
  );
}

function DiskNotice({ tab }: { tab: EditorTab }) {
  const notice = usePage((state) => (tab.path ? (state.diskNotices[tab.path] ?? null) : null));
  if (notice === null) return null;
  if (notice === 'deleted') {
    return (
      <div className="editor-notice disk-notice disk-notice-deleted" role="status">
        <span>{`${tab.name} was deleted or moved on disk. Saving writes it again.`}</span>
      </div>
    );
  }
  return (
    <div className="editor-notice disk-notice disk-notice-changed" role="alert">
      <span>{`${tab.name} changed on disk.`}</span>
      <button type="button" className="disk-notice-reload" onClick={() => void diskSync.reloadFromDisk(tab.id)}>
        Reload
      </button>
      <button type="button" className="disk-notice-keep" onClick={() => void diskSync.keepMine(tab.id)}>
        Keep Mine
      </button>
    </div>
  );
}

export function SaveConflictPrompt() {
  const conflict = usePage((state) => state.saveConflict);
  const name = useUi((state) => (conflict ? state.tabs.find((tab) => tab.id === conflict.tabId)?.name : undefined));
  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog, conflict !== null);
  if (!conflict) return null;
  return (
    <div className="modal-overlay" onClick={() => void diskSync.resolveConflict('cancel')}>
      <div
        ref={dialog}
        className="confirm-dialog save-conflict-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="save-conflict-title"
        onClick={(event) => event.stopPropagation()}
        onKeyDown={(event) => {
          if (event.key === 'Escape') void diskSync.resolveConflict('cancel');
        }}
      >
        <h2 id="save-conflict-title">{`${name ?? 'The file'} has changed on disk.`}</h2>
        <p>Another program changed the file since it was opened or last saved here.</p>
        <div className="confirm-buttons">
          <button type="button" className="confirm-primary" onClick={() => void diskSync.resolveConflict('overwrite')}>
            Overwrite
          </button>
          <button type="button" onClick={() => void diskSync.resolveConflict('reload')}>
            Reload
          </button>
          <button type="button" data-initial-focus onClick={() => void diskSync.resolveConflict('cancel')}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
