// Saving a document, and Save As: the text written is the model's own pieces, and a tab renamed by
// a Save As while another write of it was still running is found again by following the renames.
// A save the user makes first applies what the file's .editorconfig asks of one; a file is saved in
// the encoding it was read in, and one that cannot hold a character of the text asks first.
import { withRecentFile } from '../base/settingsModel';
import { isChangedOnDisk } from './diskSync';
import {
  askUnencodable,
  carryEncoding,
  charsetEncoding,
  editorconfigOf,
  encodingLabel,
  encodingOf,
  getFormatEditor,
  noteEditorconfig,
  noteEncoding,
  UTF8,
} from '../state/documentFormat';
import { isCannotHold } from './encodedFiles';
import type { DocumentDeps } from './documentDeps';
import type { DocumentText } from './documentText';
import * as host from '../base/hostClient';
import { afterSuccessfulSave } from './saveNotices';
import {
  activeTab,
  documentIdentity,
  isDirty,
  lastSegment,
  NO_SAVED_VERSION,
  type EditorTab,
  type TabPatch,
} from '../state/store';

/** The writes under way, by tab id. */
export function createWriteTracker(text: DocumentText) {
  // Writes under way by tab id. A Save As that finished while another write
  // of the same tab was still running renamed the tab; the other write finds
  // it by following these.
  const writesInFlight = new Map<string, number>();
  const renamedWhileWriting = new Map<string, string>();

  const currentId = (tabId: string) => {
    let id = tabId;
    for (let hops = 0; renamedWhileWriting.has(id) && hops < 64; hops++) id = renamedWhileWriting.get(id)!;
    return id;
  };

  function beginWrite(tabId: string): void {
    writesInFlight.set(tabId, (writesInFlight.get(tabId) ?? 0) + 1);
  }

  /** Ends one write of `tabId`, now known as `newId`. */
  function endWrite(tabId: string, newId: string): void {
    const remaining = (writesInFlight.get(tabId) ?? 1) - 1;
    writesInFlight.delete(tabId);
    if (newId !== tabId) {
      if (remaining > 0) renamedWhileWriting.set(tabId, newId);
      text.retargetEdit(tabId, newId);
    }
    if (remaining > 0) writesInFlight.set(newId, (writesInFlight.get(newId) ?? 0) + remaining);
  }

  return { currentId, beginWrite, endWrite };
}

export type WriteTracker = ReturnType<typeof createWriteTracker>;

export function createSaving(deps: DocumentDeps, text: DocumentText, writes: WriteTracker) {
  const state = () => deps.store.getState();
  const findTab = (tabId: string) => state().tabs.find((tab) => tab.id === tabId);
  const showBanner = (bannerMessage: string) => deps.page.getState().showBanner(bannerMessage);
  const { flushContentUpdate, syncActiveTabFromEditor, takeText, renameModel } = text;
  const { currentId, beginWrite, endWrite } = writes;

  /** Saves one tab; the path saved to, or null when cancelled, refused or failed. */
  async function saveTab(tab: EditorTab, saveAs = false): Promise<string | null> {
    const tabId = tab.id;
    const failed = (error: unknown) => {
      showBanner(`Could not save ${tab.name}: ${host.errorText(error)}`);
      return null;
    };
    if (state().workspace.activeTabId === tabId) flushContentUpdate();
    let target = !saveAs && tab.path ? tab.path : null;
    if (target === null) {
      const root = state().workspace.rootPath;
      try {
        // The dialog opens in the file's own folder; an untitled document starts in the workspace.
        const defaultPath = tab.path || (root ? `${root}/${tab.name}` : tab.name);
        target = await deps.saveDialog({ title: 'Save File', defaultPath });
      } catch (error) {
        return failed(error);
      }
      if (target === null) return null;
    }
    if (!findTab(tabId)) return null;

    syncActiveTabFromEditor();
    // Two tabs must never share one id: a clean tab already showing the
    // target gives way, one with unsaved changes stops the save.
    const other = state().tabs.find((open) => open.id !== tabId && (open.id === target || open.path === target));
    if (other) {
      if (isDirty(other)) return failed(`${target} is open in another tab with unsaved changes.`);
      state().closeTab(other.id);
    }

    // A file this page has not read yet (a new one, a Save As) is looked up now.
    let properties = editorconfigOf(target);
    if (!properties && !encodingOf(target)) {
      properties = await host.editorconfigProperties(target).catch(() => null);
      noteEditorconfig(target, properties);
      if (!findTab(tabId)) return null;
    }
    // What .editorconfig asks of a save: edits of the document, which undo takes back.
    if (properties) {
      getFormatEditor()?.applyOnSave(documentIdentity(tab), properties);
      flushContentUpdate();
    }
    if (!encodingOf(target)) {
      // A Save As writes the new file in the encoding the document was read in; a new document
      // in the charset .editorconfig names.
      if (tab.path && target !== tab.path) carryEncoding(tab.path, target);
      const charset = properties ? charsetEncoding(properties.charset) : null;
      if (!encodingOf(target) && charset)
        noteEncoding(target, { encoding: charset, bom: false, decidedBy: 'editorconfig' });
    }
    let { text, version } = takeText(tabId);
    beginWrite(tabId);
    for (;;) {
      try {
        await deps.writeFile(target, text);
        break;
      } catch (error) {
        const id = currentId(tabId);
        if (isCannotHold(error)) {
          const kept = encodingOf(target);
          // Never a question mark in place of a character: UTF-8 holds them all, or nothing is written.
          const choice = await askUnencodable(tab.name, encodingLabel(kept?.encoding ?? UTF8));
          if (choice === 'utf8' && findTab(id)) {
            noteEncoding(target, { encoding: UTF8, bom: kept?.bom ?? false, decidedBy: 'chosen' });
            ({ text, version } = takeText(id));
            continue;
          }
          endWrite(id, id);
          return null;
        }
        endWrite(id, id);
        if (isChangedOnDisk(error) && deps.onSaveConflict) {
          deps.onSaveConflict(id);
          return null;
        }
        return failed(error);
      }
    }
    const id = currentId(tabId);
    flushContentUpdate();
    const saved = findTab(id);
    const patch: TabPatch = {
      id: target,
      path: target,
      name: lastSegment(target),
      language: deps.detectLanguage(target, typeof text === 'string' ? text : text[0]),
    };
    const moved = saved ? renameModel(saved, target) : null;
    if (saved && moved !== null) {
      // A new model with the same text: clean at its first version unless edits were made during the write.
      const unchanged = saved.version === version;
      state().markTabSaved(id, unchanged ? moved : NO_SAVED_VERSION, { ...patch, version: moved });
    } else {
      state().markTabSaved(id, version, patch);
    }
    endWrite(id, target);
    afterSuccessfulSave(deps.page, tab.name, tab.path);
    state().setSettings(withRecentFile(state().settings, target));
    await deps.refreshWorkspace();
    return target;
  }

  async function saveActive(saveAs = false): Promise<string | null> {
    const tab = activeTab(state());
    return tab ? saveTab(tab, saveAs) : null;
  }

  return { saveTab, saveActive };
}

export type Saving = ReturnType<typeof createSaving>;
