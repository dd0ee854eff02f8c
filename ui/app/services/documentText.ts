// A document's text and versions as the documents see them: the editor's model owns the text once
// it has one, an edit only reports the model's version, which reaches the store after a pause,
// and the text is copied out only when it is needed (saving, the journal, printing).
import type * as host from '../base/hostClient';
import type { DocumentDeps } from './documentDeps';
import { activeTab, documentIdentity, isDirty, NO_SAVED_VERSION, type EditorTab } from '../state/store';

export const CONTENT_DELAY_MS = 120;

export function createDocumentText(deps: DocumentDeps) {
  const state = () => deps.store.getState();
  const findTab = (tabId: string) => state().tabs.find((tab) => tab.id === tabId);

  // The version of an edit not yet in the store, with its timer.
  let pendingEdit: { tabId: string; version: number } | null = null;
  let contentTimer: ReturnType<typeof setTimeout> | null = null;
  // Re-checks unsaved work after an edit not yet in the store.
  let unsavedCheck: (() => void) | null = null;

  /** The whole current text of a tab. */
  function textOf(tab: EditorTab): string {
    const text = deps.models()?.textOf(documentIdentity(tab)) ?? tab.content;
    // A tab gives its text up only to a model; an empty stand-in saved would empty the file.
    if (text === null) throw new Error(`The text of ${tab.name} is not available.`);
    return text;
  }

  /** The text as a save would write it: after the file's byte order mark, if it has one. */
  function fileTextOf(tab: EditorTab): string {
    return (deps.models()?.markOf(documentIdentity(tab)) ?? '') + textOf(tab);
  }

  function cancelContentTimer(): void {
    if (contentTimer !== null) clearTimeout(contentTimer);
    contentTimer = null;
  }

  /** An edit brought the tab's text to `version`; the store hears of it after a pause. */
  function scheduleContentUpdate(tabId: string, version: number): void {
    // An edit of another document (a reload from disk) must not drop this one's.
    if (pendingEdit !== null && pendingEdit.tabId !== tabId) flushContentUpdate();
    pendingEdit = { tabId, version };
    cancelContentTimer();
    contentTimer = setTimeout(flushContentUpdate, CONTENT_DELAY_MS);
    unsavedCheck?.();
    deps.onEdit?.();
  }

  function flushContentUpdate(): void {
    cancelContentTimer();
    if (!pendingEdit) return;
    const edit = pendingEdit;
    pendingEdit = null;
    state().updateTabVersion(edit.tabId, edit.version);
    unsavedCheck?.();
  }

  /** The editor reports an edit of the document known as `identity`. */
  function reportEdit(identity: string, version: number): void {
    const tab = state().tabs.find((open) => documentIdentity(open) === identity);
    if (tab) scheduleContentUpdate(tab.id, version);
  }

  /** Puts every edit made so far into the store, so that tabs' dirty marks are current. */
  function syncActiveTabFromEditor(): void {
    flushContentUpdate();
  }

  /**
   * Calls `report` with whether the page holds unsaved work (a dirty tab, or
   * an edit not yet in the store), now and on every change of it. Text typed
   * counts at once, before the store has it.
   */
  function watchUnsavedWork(report: (unsaved: boolean) => void): () => void {
    let last: boolean | null = null;
    const check = () => {
      const unsaved = pendingEdit !== null || state().tabs.some((tab) => isDirty(tab));
      if (unsaved === last) return;
      last = unsaved;
      report(unsaved);
    };
    unsavedCheck = check;
    check();
    const unsubscribe = deps.store.subscribe(check);
    return () => {
      unsubscribe();
      if (unsavedCheck === check) unsavedCheck = null;
    };
  }

  /** The active tab's text as the editor holds it now. */
  function currentEditorText(): string {
    const tab = activeTab(state());
    return tab ? textOf(tab) : '';
  }

  /**
   * The live text of a tab and its version, with every pending edit in the store: the model's own
   * pieces where it has a model, so that saving a large document does not first copy it whole.
   */
  function takeText(tabId: string): { text: host.DocumentText; version: number } {
    flushContentUpdate();
    const tab = findTab(tabId);
    if (!tab) return { text: '', version: NO_SAVED_VERSION };
    const identity = documentIdentity(tab);
    const text = deps.models()?.piecesOf(identity) ?? textOf(tab);
    return { text, version: deps.models()?.versionOf(identity) ?? tab.version };
  }

  /**
   * Gives the editor's model of a tab its new identity before the store does;
   * the version of the new model, or null when the tab had no model.
   */
  function renameModel(tab: EditorTab, path: string): number | null {
    const before = documentIdentity(tab);
    const after = documentIdentity({ id: path, path });
    return before === after ? null : (deps.models()?.rename(before, after) ?? null);
  }

  /** A tab that had an edit not yet in the store is known as `newId` now. */
  function retargetEdit(tabId: string, newId: string): void {
    if (pendingEdit?.tabId === tabId) pendingEdit = { ...pendingEdit, tabId: newId };
  }

  /** Stops the content timer; for when the page goes away. */
  function dispose(): void {
    cancelContentTimer();
    pendingEdit = null;
  }

  return {
    textOf,
    fileTextOf,
    scheduleContentUpdate,
    flushContentUpdate,
    reportEdit,
    syncActiveTabFromEditor,
    watchUnsavedWork,
    currentEditorText,
    takeText,
    renameModel,
    retargetEdit,
    pendingEdit: () => (pendingEdit === null ? null : { ...pendingEdit }),
    dispose,
  };
}

export type DocumentText = ReturnType<typeof createDocumentText>;
