// The life of a document, put together from its parts: opening (documentOpen), the editor-to-store
// flow of its text and versions (documentText), saving and Save As (documentSave), autosave
// (documentAutosave), closing with the unsaved-changes prompt and the window's close guard
// (documentClose); and, here, cycling tabs and following a rename on disk.
import { createAutosave } from './documentAutosave';
import { createClosing } from './documentClose';
import type { DocumentDeps } from './documentDeps';
import { createOpening } from './documentOpen';
import { createSaving, createWriteTracker } from './documentSave';
import { createDocumentText } from './documentText';
import { movedPath } from '../state/store';

export type { DocumentDeps } from './documentDeps';
export { AUTOSAVE_DELAY_MS } from './documentAutosave';
export {
  isNotFoundError,
  openRecoveredDocument,
  UNKNOWN_IDENTITY,
  untitledName,
  type OpenOptions,
  type RecoveredDocument,
  type RecoveryOpenDeps,
  type RevealTarget,
} from './documentOpen';
export { CONTENT_DELAY_MS } from './documentText';

export function createDocuments(deps: DocumentDeps) {
  const state = () => deps.store.getState();
  const text = createDocumentText(deps);
  const writes = createWriteTracker(text);
  const saving = createSaving(deps, text, writes);
  const autosave = createAutosave(deps, text, writes);
  const closing = createClosing(deps, text, saving);
  const opening = createOpening(deps, text);
  const { syncActiveTabFromEditor, renameModel } = text;

  function cycleTab(step: 1 | -1): void {
    const { tabs, workspace } = state();
    const index = tabs.findIndex((tab) => tab.id === workspace.activeTabId);
    if (index < 0 || tabs.length < 2) return;
    state().setActiveTab(tabs[(index + step + tabs.length) % tabs.length].id);
  }

  /** Moves open tabs after a rename on disk, with the editor's text in the store first. */
  function renameOpenPaths(oldPath: string, newPath: string, language?: string): void {
    syncActiveTabFromEditor();
    const versions = new Map<string, number>();
    for (const tab of state().tabs) {
      const path = tab.path ? movedPath(tab.path, oldPath, newPath) : null;
      const version = path === null ? null : renameModel(tab, path);
      if (version !== null) versions.set(tab.id, version);
    }
    state().updateRenamedPath(oldPath, newPath, language, versions);
  }

  return {
    ...opening,
    ...saving,
    ...autosave,
    ...closing,
    cycleTab,
    renameOpenPaths,
    currentEditorText: text.currentEditorText,
    textOf: text.textOf,
    fileTextOf: text.fileTextOf,
    scheduleContentUpdate: text.scheduleContentUpdate,
    reportEdit: text.reportEdit,
    flushContentUpdate: text.flushContentUpdate,
    syncActiveTabFromEditor,
    watchUnsavedWork: text.watchUnsavedWork,
    pendingEdit: text.pendingEdit,
    dispose: text.dispose,
  };
}

export type Documents = ReturnType<typeof createDocuments>;
