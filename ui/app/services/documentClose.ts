// Closing a tab or the window: a dirty tab asks first (save, discard or cancel), and the window's
// close request is held while any tab is dirty.
import type { DocumentDeps } from './documentDeps';
import type { Saving } from './documentSave';
import type { DocumentText } from './documentText';
import type * as host from '../base/hostClient';
import type { PendingClose } from '../state/pageState';
import { isDirty, type EditorTab } from '../state/store';

export function createClosing(deps: DocumentDeps, text: DocumentText, saving: Saving) {
  const state = () => deps.store.getState();
  const findTab = (tabId: string) => state().tabs.find((tab) => tab.id === tabId);
  const setPendingClose = (pendingClose: PendingClose | null) => deps.page.getState().setPendingClose(pendingClose);
  const { syncActiveTabFromEditor } = text;
  const { saveTab } = saving;
  let allowWindowClose = false;

  function requestCloseTab(tabId: string): void {
    syncActiveTabFromEditor();
    const tab = findTab(tabId);
    if (!tab) return;
    if (isDirty(tab)) setPendingClose({ kind: 'tab', tabId });
    else state().closeTab(tab.id);
  }

  function firstDirtyTab(): EditorTab | undefined {
    return state().tabs.find((tab) => isDirty(tab));
  }

  async function requestCloseWindow(): Promise<void> {
    syncActiveTabFromEditor();
    const dirty = firstDirtyTab();
    if (dirty) {
      setPendingClose({ kind: 'window', tabId: dirty.id });
      return;
    }
    setPendingClose(null);
    allowWindowClose = true;
    deps.beforeWindowClose?.();
    await deps.requestWindowClose().catch(() => {});
  }

  /** The window's close-request handler: holds the window while a tab is dirty. */
  function handleCloseRequest(request: host.CloseRequest): void {
    if (allowWindowClose) return;
    syncActiveTabFromEditor();
    const dirty = firstDirtyTab();
    if (dirty) {
      request.preventDefault();
      setPendingClose({ kind: 'window', tabId: dirty.id });
    } else {
      deps.beforeWindowClose?.();
    }
  }

  function continueAfterPrompt(pending: PendingClose): void {
    if (pending.kind === 'window') setTimeout(() => void requestCloseWindow(), 0);
    else setPendingClose(null);
  }

  async function saveFromPrompt(): Promise<void> {
    const pending = deps.page.getState().pendingClose;
    if (!pending || deps.page.getState().promptBusy) return;
    const tab = findTab(pending.tabId);
    if (!tab) {
      setPendingClose(null);
      return;
    }
    deps.page.getState().setPromptBusy(true);
    let saved: string | null;
    try {
      saved = await saveTab(tab, false);
    } finally {
      deps.page.getState().setPromptBusy(false);
    }
    // Cancelled while the save ran: the tab is saved but stays open.
    if (saved === null || deps.page.getState().pendingClose !== pending) return;
    state().closeTab(saved);
    continueAfterPrompt(pending);
  }

  function discardFromPrompt(): void {
    const pending = deps.page.getState().pendingClose;
    if (!pending || deps.page.getState().promptBusy) return;
    state().closeTab(pending.tabId);
    continueAfterPrompt(pending);
  }

  function cancelPrompt(): void {
    if (deps.page.getState().pendingClose !== null) setPendingClose(null);
  }

  return { requestCloseTab, requestCloseWindow, handleCloseRequest, saveFromPrompt, discardFromPrompt, cancelPrompt };
}
