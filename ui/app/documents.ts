// The life of a document: opening into tabs, new untitled documents, the
// editor-to-store content flow, saving, Save As, autosave, closing with the
// unsaved-changes prompt, the window's close guard, and cycling tabs.
import type { StoreApi } from 'zustand/vanilla';
import { withRecentFile, withoutRecentFile } from '../settings/settingsModel';
import { isChangedOnDisk } from './diskSync';
import type { DocumentModels, EditorHandle, IncomingText, RevealTarget } from './editorBridge';
import * as host from './hostClient';
import type { PageState, PendingClose } from './pageState';
import {
  activeTab,
  documentIdentity,
  isDirty,
  lastSegment,
  movedPath,
  newTabRecord,
  NO_SAVED_VERSION,
  type EditorTab,
  type TabPatch,
  type UiStore,
} from './store';
import { afterSuccessfulSave } from './saveNotices';

export const CONTENT_DELAY_MS = 120;
export const AUTOSAVE_DELAY_MS = 450;

export interface DocumentDeps {
  store: StoreApi<UiStore>;
  page: StoreApi<PageState>;
  readTextFile: (path: string) => Promise<string>;
  /** The same, the text given to `receive` part by part as it arrives. */
  readTextFileInParts: (path: string, receive: host.TextReceiver) => Promise<void>;
  writeFile: (path: string, content: host.DocumentText) => Promise<void>;
  openDialog: typeof host.openDialog;
  saveDialog: typeof host.saveDialog;
  requestWindowClose: () => Promise<void>;
  editor: () => EditorHandle | null;
  /** The editor's models, once the editor is loaded. */
  models: () => DocumentModels | null;
  detectLanguage: (path: string, text?: string) => string;
  /** Settles once the language registry is known (or failed to load). */
  languagesReady: () => Promise<unknown>;
  refreshWorkspace: () => Promise<void>;
  now: () => number;
  /** A save was refused because the file changed on disk since the tab read or wrote it. */
  onSaveConflict?: (tabId: string) => void;
  /** The same, for an autosave: the user is told without being stopped. */
  onAutosaveConflict?: (tabId: string) => void;
  /** Runs just before the window is let go, with every decision about unsaved text made. */
  beforeWindowClose?: () => void;
  /** Brings a stretch of a document into view, selected, once the editor shows that document. */
  revealWhenShown?: (identity: string, target: RevealTarget) => void;
  /** What is on disk now: its version ('' when gone) and text, neither remembered. */
  peekFile: (path: string) => Promise<{ identity: string; text: string }>;
  /** A restored document answers to this version of its file; a changed one gets the notice. */
  adoptIdentity: (path: string, identity: string, changed: boolean) => void;
}

export type { RevealTarget } from './editorBridge';

export interface OpenOptions {
  preview?: boolean;
  /** A missing file goes to the banner even when it is a recent file (which is otherwise only taken off the list). */
  reportMissing?: boolean;
  /**
   * Restoring the last session: the tab opens behind the one shown, a file that cannot be read is
   * left out without a word, and the list of recent files stays as it is.
   */
  restoring?: boolean;
  reveal?: RevealTarget;
}

/** A document from the recovery journal, with the version of its file it was written against. */
export interface RecoveredDocument {
  key: string;
  path: string;
  name: string;
  language: string;
  content: string;
  /** Absent in journals written before versions were kept: the file then counts as changed. */
  identity?: string;
}

/** Stands for a version of a file that no file ever has: a save against it always asks first. */
export const UNKNOWN_IDENTITY = 'unknown';

const NOT_FOUND_MARKS = ['no such file or directory', 'os error 2', 'not found'];

export function isNotFoundError(error: unknown): boolean {
  const text = host.errorText(error).toLowerCase();
  return NOT_FOUND_MARKS.some((mark) => text.includes(mark));
}

/** The name of the n-th untitled document: "untitled", "untitled 2", ... */
export function untitledName(openUntitled: number): string {
  const n = openUntitled + 1;
  return n === 1 ? 'untitled' : `untitled ${n}`;
}

export interface RecoveryOpenDeps {
  store: StoreApi<UiStore>;
  peekFile: (path: string) => Promise<{ identity: string; text: string }>;
  adoptIdentity: (path: string, identity: string, changed: boolean) => void;
}

/**
 * Puts a journaled document back as a dirty tab, through the same record as every other tab. It
 * answers to the version of its file it was journaled against: when the file changed since
 * (another program wrote it after the end), the tab shows the notice and its first save asks.
 * Answers whether a tab was opened.
 */
export async function openRecoveredDocument(deps: RecoveryOpenDeps, document: RecoveredDocument): Promise<boolean> {
  const state = () => deps.store.getState();
  // Opened meanwhile (a file from the command line): the journal copy stays until it is dealt with.
  const taken = () => state().tabs.some((tab) => tab.id === document.key || (document.path !== '' && tab.path === document.path));
  if (taken()) return false;
  let unchanged = false;
  if (document.path) {
    const journaled = document.identity ?? UNKNOWN_IDENTITY;
    let onDisk: { identity: string; text: string } | null = null;
    try {
      onDisk = await deps.peekFile(document.path);
    } catch {
      // Gone or unreadable now: the tab says the file is gone, and a save over a file that is there asks first.
    }
    if (taken()) return false;
    const current = onDisk?.identity ?? '';
    unchanged = onDisk !== null && onDisk.text === document.content;
    if (current === '') {
      // Gone: the tab says so, and a save writes the file anew.
      deps.adoptIdentity(document.path, '', false);
    } else if (unchanged || current === journaled) {
      deps.adoptIdentity(document.path, current, false);
    } else {
      deps.adoptIdentity(document.path, journaled, true);
    }
  }
  const tab = newTabRecord({
    id: document.key,
    path: document.path,
    name: document.name,
    language: document.language || 'plaintext',
    content: document.content,
    preview: false,
    // Dirty unless the text is what the file holds now; a clean one leaves the journal at the next flush.
    saved: unchanged,
  });
  state().openTab(tab);
  return true;
}


export function createDocuments(deps: DocumentDeps) {
  const state = () => deps.store.getState();
  const findTab = (tabId: string) => state().tabs.find((tab) => tab.id === tabId);
  const showBanner = (bannerMessage: string) => deps.page.setState({ bannerMessage });
  const clearBanner = () => {
    if (deps.page.getState().bannerMessage !== null) deps.page.setState({ bannerMessage: null });
  };
  const setPendingClose = (pendingClose: PendingClose | null) => deps.page.setState({ pendingClose });

  // The version of an edit not yet in the store, with its timer.
  let pendingEdit: { tabId: string; version: number } | null = null;
  let contentTimer: ReturnType<typeof setTimeout> | null = null;
  let allowWindowClose = false;
  // Re-checks unsaved work after an edit not yet in the store.
  let unsavedCheck: (() => void) | null = null;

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
      if (pendingEdit?.tabId === tabId) pendingEdit = { ...pendingEdit, tabId: newId };
    }
    if (remaining > 0) writesInFlight.set(newId, (writesInFlight.get(newId) ?? 0) + remaining);
  }

  // Text and versions. The editor's model owns a document's text once it has
  // one; an edit only reports the model's version, and the text is copied out
  // when it is needed (saving, the journal, printing).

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

  // Opening.

  /**
   * Opens `path` in a tab, or shows its tab when open: the one way a file becomes a tab, for a
   * click, the palette, a find result, the command line, a drop and the last session alike. The
   * file's version is remembered as it is read, so that a later save can tell whether another
   * program changed it. A failure goes to the banner, except that a missing recent file is only
   * taken off the list unless `reportMissing` asks for the banner. Answers whether the file is
   * open in a tab now.
   */
  async function openFile(path: string, options: OpenOptions = {}): Promise<boolean> {
    const tabOfPath = () => state().tabs.find((tab) => tab.id === path || tab.path === path);
    const shown = (tab: EditorTab) => {
      if (options.restoring) return true;
      state().setActiveTab(tab.id);
      settleFocus(tab, options.reveal);
      return true;
    };
    const open = tabOfPath();
    if (open) return shown(open);
    let text: string | IncomingText;
    try {
      text = await readForOpening(path);
    } catch (error) {
      if (options.restoring) return false;
      if (!options.reportMissing && state().settings.recentFiles.includes(path) && isNotFoundError(error)) {
        removeRecentFile(path);
      } else {
        showBanner(`${lastSegment(path)}: ${host.errorText(error)}`);
      }
      return false;
    }
    const language = deps.detectLanguage(path, typeof text === 'string' ? text : text.head);
    // A preview replaces only a clean preview: an edit the store has not heard of yet counts first.
    flushContentUpdate();
    // Opened meanwhile (a second click while this read was on its way): that tab keeps its text.
    const openedMeanwhile = tabOfPath();
    if (openedMeanwhile) return shown(openedMeanwhile);
    // The model is made just before its tab, with nothing in between that could find it without one.
    const content = typeof text === 'string' ? text : null;
    if (typeof text !== 'string' && !deps.models()?.adopt(path, text, language)) {
      throw new Error(`The text of ${lastSegment(path)} is not available.`);
    }
    const before = state().workspace.activeTabId;
    // Never in place of a preview someone opened meanwhile.
    const preview = options.restoring ? (options.preview ?? false) && !state().tabs.some((tab) => tab.preview && !isDirty(tab)) : (options.preview ?? true);
    const tab = newTabRecord({ path, language, content, preview });
    state().openTab(tab);
    if (options.restoring) {
      if (before !== null) state().setActiveTab(before);
      return true;
    }
    settleFocus(tab, options.reveal);
    clearBanner();
    state().setSettings(withRecentFile(state().settings, path));
    return true;
  }

  /**
   * A tab just opened or shown by a command takes the keys: the editor takes the focus now (keys
   * typed before it shows the document land there, not in the tree or field that had the focus),
   * and the stretch to reveal is shown selected once the document is in the editor.
   */
  function settleFocus(tab: EditorTab, reveal?: RevealTarget): void {
    deps.editor()?.focus();
    if (reveal) deps.revealWhenShown?.(documentIdentity(tab), reveal);
  }

  const openRecovered = (document: RecoveredDocument) => openRecoveredDocument(deps, document);

  /**
   * A file's text for a new tab. Once the editor is loaded, its models take the text part by part
   * as it arrives, which leaves less to do after the last part than with the whole text at once.
   */
  async function readForOpening(path: string): Promise<string | IncomingText> {
    const models = deps.models();
    if (!models) {
      const [text] = await Promise.all([deps.readTextFile(path), deps.languagesReady().catch(() => undefined)]);
      return text;
    }
    const incoming = models.incomingText();
    await deps.readTextFileInParts(path, incoming.receive);
    return incoming;
  }

  async function openFilePicker(): Promise<void> {
    let path: string | null;
    try {
      path = await deps.openDialog({ directory: false });
    } catch (error) {
      showBanner(host.errorText(error));
      return;
    }
    if (path !== null) await openFile(path, { preview: false });
  }

  function newUntitledTab(): void {
    const tabs = state().tabs;
    let stamp = deps.now();
    // Two documents created within one millisecond still get distinct ids.
    while (tabs.some((tab) => tab.id === `untitled:${stamp}`)) stamp += 1;
    const tab = newTabRecord({
      id: `untitled:${stamp}`,
      path: '',
      name: untitledName(tabs.filter((open) => open.path === '').length),
      language: 'plaintext',
      content: '',
      preview: false,
    });
    state().openTab(tab);
    settleFocus(tab);
  }

  function removeRecentFile(path: string): void {
    state().setSettings(withoutRecentFile(state().settings, path));
    clearBanner();
  }

  // Saving.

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

    const { text, version } = takeText(tabId);
    beginWrite(tabId);
    try {
      await deps.writeFile(target, text);
    } catch (error) {
      const id = currentId(tabId);
      endWrite(id, id);
      if (isChangedOnDisk(error) && deps.onSaveConflict) {
        deps.onSaveConflict(id);
        return null;
      }
      return failed(error);
    }
    const id = currentId(tabId);
    flushContentUpdate();
    const saved = findTab(id);
    const patch: TabPatch = { id: target, path: target, name: lastSegment(target), language: deps.detectLanguage(target, typeof text === 'string' ? text : text[0]) };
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

  async function autosaveTab(tab: EditorTab): Promise<void> {
    const current = findTab(tab.id);
    if (!current || !current.path || !isDirty(current)) return;
    const { text, version } = takeText(current.id);
    beginWrite(current.id);
    try {
      await deps.writeFile(current.path, text);
    } catch (error) {
      const id = currentId(current.id);
      endWrite(id, id);
      if (isChangedOnDisk(error) && deps.onAutosaveConflict) {
        deps.onAutosaveConflict(id);
        return;
      }
      // The tab stays dirty; the next change tries again.
      showBanner(`Could not save ${current.name}: ${host.errorText(error)}`);
      return;
    }
    const id = currentId(current.id);
    flushContentUpdate();
    state().markTabSaved(id, version);
    endWrite(id, id);
    afterSuccessfulSave(deps.page, current.name, current.path);
  }

  /** Writes the active tab 450 ms after its record last changed, while autosave is on. */
  function startAutosave(): () => void {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let seenTab: EditorTab | null | undefined;
    let seenAutosave: boolean | undefined;
    const check = (current: UiStore) => {
      const tab = activeTab(current);
      const on = current.settings.autosave;
      if (tab === seenTab && on === seenAutosave) return;
      seenTab = tab;
      seenAutosave = on;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      if (on && tab && tab.path && isDirty(tab)) {
        timer = setTimeout(() => {
          timer = null;
          void autosaveTab(tab);
        }, AUTOSAVE_DELAY_MS);
      }
    };
    check(state());
    const unsubscribe = deps.store.subscribe(check);
    return () => {
      unsubscribe();
      if (timer !== null) clearTimeout(timer);
    };
  }

  // Closing.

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
    deps.page.setState({ promptBusy: true });
    let saved: string | null;
    try {
      saved = await saveTab(tab, false);
    } finally {
      deps.page.setState({ promptBusy: false });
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

  /** Stops the content timer; for when the page goes away. */
  function dispose(): void {
    cancelContentTimer();
    pendingEdit = null;
  }

  return {
    openFile,
    openRecovered,
    openFilePicker,
    newUntitledTab,
    removeRecentFile,
    saveTab,
    saveActive,
    autosaveTab,
    startAutosave,
    requestCloseTab,
    requestCloseWindow,
    handleCloseRequest,
    saveFromPrompt,
    discardFromPrompt,
    cancelPrompt,
    cycleTab,
    renameOpenPaths,
    currentEditorText,
    textOf,
    fileTextOf,
    scheduleContentUpdate,
    reportEdit,
    flushContentUpdate,
    syncActiveTabFromEditor,
    watchUnsavedWork,
    dispose,
  };
}

export type Documents = ReturnType<typeof createDocuments>;
