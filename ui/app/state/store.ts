// The page's one observable store, built from slices: documents and tabs, the workspace, the
// settings, search, the palette, the tree's menus and dialogs, the GitHub connection, and the
// page's own state (banner, prompt, cursor, notices). Every change goes through a named,
// synchronous action of a slice (the lint forbids setState outside this file); each builds new
// records for what it changes and keeps every other record as the same object, so views and
// timers can compare identities to tell what changed. Values derived from others are selectors, not stored copies.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { defaultSettings, type AppSettings, type PageSettings } from '../base/settingsModel';
import { zoomShown } from '../base/zoom';
import type { FileNode, FoundFile, SearchResult } from '../base/hostClient';

/** The settings record without its open folder, which the workspace slice owns. */
export function withoutWorkspace({ workspace: _workspace, ...settings }: AppSettings): PageSettings {
  return settings;
}

// The host's shapes of a listed folder and a search result, kept in the store as they come.
export type { FileNode, SearchResult } from '../base/hostClient';

export interface EditorTab {
  id: string;
  path: string;
  name: string;
  language: string;
  /**
   * The text the tab was opened or reloaded with, until the editor makes a
   * model of it; null from then on, the model owning the text (a 10 MB file
   * is not held twice). Read a tab's text through the documents module.
   */
  content: string | null;
  /**
   * The text's version as last reported: the model's alternative version id,
   * which undo and redo bring back to an earlier value. A tab without a model
   * is at version 1, the first version of the model made from `content`.
   */
  version: number;
  /** The version that is on disk; 0 when none is (a recovered or untitled draft). Dirty is `isDirty`. */
  savedVersion: number;
  preview: boolean;
}

/** The first version of a document, before any edit. */
export const FIRST_VERSION = 1;
/** A saved version no text ever has: the document differs from its file. */
export const NO_SAVED_VERSION = 0;

/**
 * The one way a tab's record is made, for every road that opens a document: a file read from
 * disk (clean, its text in `content` or already in a model), an untitled document, or a recovered
 * draft (`saved: false`, dirty until saved).
 */
export function newTabRecord(fields: {
  id?: string;
  path: string;
  name?: string;
  language: string;
  content: string | null;
  preview: boolean;
  saved?: boolean;
}): EditorTab {
  const saved = fields.saved ?? true;
  return {
    id: fields.id ?? fields.path,
    path: fields.path,
    name: fields.name ?? lastSegment(fields.path),
    language: fields.language,
    content: fields.content,
    version: FIRST_VERSION,
    savedVersion: saved ? FIRST_VERSION : NO_SAVED_VERSION,
    preview: fields.preview,
  };
}

/** A tab differs from its file: its text is at another version than the one on disk. */
export function isDirty(tab: Pick<EditorTab, 'version' | 'savedVersion'>): boolean {
  return tab.version !== tab.savedVersion;
}

/** The name the editor knows a tab's document by: its path, or an untitled document's id. */
export function documentIdentity(tab: Pick<EditorTab, 'id' | 'path'>): string {
  return tab.path || tab.id;
}

export interface WorkspaceView {
  activeTabId: string | null;
  expandedNodes: string[];
  rootPath: string | null;
}

export type SidebarMode = 'explorer' | 'search';

export interface TabPatch {
  id: string;
  language: string;
  name: string;
  path: string;
  /** The version the tab's text has now, when its document got a new model. */
  version?: number;
}

// The page's own state: the error banner, the unsaved-changes prompt, the tracked cursor, the
// sidebar width, whether settings finished loading, and the notices about files on disk.
export interface PendingClose {
  kind: 'tab' | 'window';
  tabId: string;
}

export interface CursorPosition {
  line: number;
  column: number;
}

/** What is known about an open file's state on disk that the user should hear about. */
export type DiskNotice = 'changed' | 'deleted';

export interface PageState {
  bannerMessage: string | null;
  pendingClose: PendingClose | null;
  /** True while a save started from the unsaved-changes prompt runs. */
  promptBusy: boolean;
  cursor: CursorPosition;
  sidebarWidth: number;
  settingsLoaded: boolean;
  /** By path: a dirty tab's file changed on disk, or an open file is gone. */
  diskNotices: Record<string, DiskNotice>;
  /** A save refused because the file changed on disk; the question asked about it. */
  saveConflict: { tabId: string } | null;
  /** True while the editor shows a document opened in large-file mode. */
  largeFileShown: boolean;
  /** A passing message in the status bar about something just done, or null. */
  statusBarMessage: string | null;
}

export function initialPageState(): PageState {
  return {
    bannerMessage: null,
    pendingClose: null,
    promptBusy: false,
    cursor: { line: 1, column: 1 },
    sidebarWidth: 268,
    settingsLoaded: false,
    diskNotices: {},
    saveConflict: null,
    largeFileShown: false,
    statusBarMessage: null,
  };
}

/** The page slice's named changes. */
export interface PageActions {
  /** Shows one message in the error banner, replacing any earlier one. */
  showBanner(message: string): void;
  clearBanner(): void;
  setPendingClose(pendingClose: PendingClose | null): void;
  setPromptBusy(promptBusy: boolean): void;
  setCursor(line: number, column: number): void;
  setSidebarWidth(sidebarWidth: number): void;
  markSettingsLoaded(): void;
  setDiskNotices(diskNotices: Record<string, DiskNotice>): void;
  setSaveConflict(saveConflict: { tabId: string } | null): void;
  setLargeFileShown(largeFileShown: boolean): void;
  setStatusBarMessage(statusBarMessage: string | null): void;
}

type SetSlice<S> = (partial: Partial<S>) => void;

function pageActions(set: SetSlice<PageState>, get: () => PageState): PageActions {
  return {
    showBanner: (bannerMessage) => set({ bannerMessage }),
    clearBanner: () => {
      if (get().bannerMessage !== null) set({ bannerMessage: null });
    },
    setPendingClose: (pendingClose) => set({ pendingClose }),
    setPromptBusy: (promptBusy) => set({ promptBusy }),
    setCursor: (line, column) => {
      const cursor = get().cursor;
      if (cursor.line !== line || cursor.column !== column) set({ cursor: { line, column } });
    },
    setSidebarWidth: (sidebarWidth) => {
      if (get().sidebarWidth !== sidebarWidth) set({ sidebarWidth });
    },
    markSettingsLoaded: () => set({ settingsLoaded: true }),
    setDiskNotices: (diskNotices) => set({ diskNotices }),
    setSaveConflict: (saveConflict) => set({ saveConflict }),
    setLargeFileShown: (largeFileShown) => {
      if (get().largeFileShown !== largeFileShown) set({ largeFileShown });
    },
    setStatusBarMessage: (statusBarMessage) => {
      if (get().statusBarMessage !== statusBarMessage) set({ statusBarMessage });
    },
  };
}

export type PageStore = PageState & PageActions;

/** A page slice of its own, for modules tested apart from the one store. */
export function createPageStore(initial: Partial<PageState> = {}): StoreApi<PageStore> {
  return createStore<PageStore>()((set, get) => ({ ...initialPageState(), ...initial, ...pageActions(set, get) }));
}

// The tree's context menu, its create and rename dialog, and the delete confirmation.
export interface ContextMenuRequest {
  kind: 'folder' | 'file';
  node: FileNode;
  x: number;
  y: number;
}

export type FileActionMode = 'create-file' | 'create-folder' | 'rename';

export interface FileActionRequest {
  mode: FileActionMode;
  targetPath: string;
  title: string;
  value: string;
  node?: FileNode;
}

export interface DeleteRequest {
  node: FileNode;
}

export interface TreeUiState {
  contextMenu: ContextMenuRequest | null;
  fileAction: FileActionRequest | null;
  deleteRequest: DeleteRequest | null;
  /** True while the dialog's or the confirmation's host calls run. */
  busy: boolean;
  /** Bumped to ask the find-in-files field for the keyboard focus. */
  searchFocusRequest: number;
  /**
   * The tree's selected entry, by path: the row with the tree's one tab stop, which the keys move
   * and the palette's entry actions act on.
   */
  selectedPath: string | null;
}

export interface TreeUiActions {
  /** Changes the tree's menu, dialog and confirmation state: what `patch` names, the rest kept. */
  updateTreeUi(patch: Partial<TreeUiState>): void;
  selectTreeEntry(path: string | null): void;
}

export type TreeUiStore = TreeUiState & TreeUiActions;

export function initialTreeUiState(): TreeUiState {
  return {
    contextMenu: null,
    fileAction: null,
    deleteRequest: null,
    busy: false,
    searchFocusRequest: 0,
    selectedPath: null,
  };
}

/** A tree slice of its own, for modules tested apart from the one store. */
export function createTreeUiStore(initial: Partial<TreeUiState> = {}): StoreApi<TreeUiStore> {
  return createStore<TreeUiStore>()((set) => ({ ...initialTreeUiState(), ...initial, ...treeUiActions(set) }));
}

function treeUiActions(set: SetSlice<TreeUiState>): TreeUiActions {
  return {
    updateTreeUi: (patch) => set(patch),
    selectTreeEntry: (selectedPath) => set({ selectedPath }),
  };
}

/** Whether the host is searching, and for which query it answered last. */
export interface SearchStatusState {
  searchRunning: number;
  searchAnswered: string | null;
}

/** Find in files' options, as its toggles and fields set them. */
export interface FindOptions {
  matchCase: boolean;
  wholeWord: boolean;
  regex: boolean;
  searchIgnored: boolean;
  include: string;
  exclude: string;
  /** null while the replace field is hidden. */
  replacement: string | null;
}

/** Find in files: its options and the answer shown. */
export interface FindState extends FindOptions {
  files: FoundFile[];
  matches: number;
  fileCount: number;
  more: boolean;
  running: boolean;
  /** The pattern's error, as RE2 gives it. */
  error: string | null;
  /** The query and root of the answer shown, once complete. */
  answered: string | null;
}

export function initialFindState(): FindState {
  return {
    matchCase: false,
    wholeWord: false,
    regex: false,
    searchIgnored: false,
    include: '',
    exclude: '',
    replacement: null,
    files: [],
    matches: 0,
    fileCount: 0,
    more: false,
    running: false,
    error: null,
    answered: null,
  };
}

export interface FindSliceState {
  find: FindState;
}

export interface FindActions {
  /** Changes what `patch` names of find in files, keeping the rest. */
  updateFind(patch: Partial<FindState>): void;
  toggleFindOption(option: 'matchCase' | 'wholeWord' | 'regex' | 'searchIgnored'): void;
}

export type FindStore = FindSliceState & FindActions;

function findActions(set: (change: (state: FindSliceState) => Partial<FindSliceState>) => void): FindActions {
  return {
    updateFind: (patch) => set((state) => ({ find: { ...state.find, ...patch } })),
    toggleFindOption: (option) => set((state) => ({ find: { ...state.find, [option]: !state.find[option] } })),
  };
}

/** A find slice of its own, for modules tested apart from the one store. */
export function createFindStore(initial: Partial<FindState> = {}): StoreApi<FindStore> {
  return createStore<FindStore>()((set) => ({ find: { ...initialFindState(), ...initial }, ...findActions(set) }));
}

// What each open file is beyond its text (see documentFormat.ts).
export interface FileEncoding {
  /** ICU's name of the encoding, as the host answered or the user chose. */
  encoding: string;
  bom: boolean;
  /** What decided it: 'bom', 'utf8', 'editorconfig', 'detector', 'chosen' or 'default'. */
  decidedBy: string;
}

export interface Indentation {
  insertSpaces: boolean;
  /** How wide a tab is drawn. */
  tabSize: number;
  /** The columns one level of indentation takes. */
  indentSize: number;
  /** 'file': detected in the text; 'editorconfig'; 'setting': the tab size setting; 'user': chosen here. */
  from: 'file' | 'editorconfig' | 'setting' | 'user';
}

export type FormatPicker = 'encoding' | 'reopen' | 'save' | 'indentation';

export interface UnencodableQuestion {
  name: string;
  encoding: string;
  answer: (choice: 'utf8' | 'cancel') => void;
}

export interface FormatState {
  /** By path. */
  encodings: Record<string, FileEncoding>;
  /** The properties .editorconfig gives each path (none: no entry). */
  editorconfig: Record<string, Record<string, string>>;
  /** The encoding a path is read in instead of deciding one (Reopen with Encoding). */
  chosen: Record<string, string>;
  /** By document identity, as the editor's model holds it. */
  indentation: Record<string, Indentation>;
  lineEnds: Record<string, LineEnd>;
  picker: FormatPicker | null;
  unencodable: UnencodableQuestion | null;
}

export function initialFormatState(): FormatState {
  return {
    encodings: {},
    editorconfig: {},
    chosen: {},
    indentation: {},
    lineEnds: {},
    picker: null,
    unencodable: null,
  };
}

/** The GitHub section of the settings: the token field and the status line under its buttons. */
export interface GitHubUiState {
  tokenText: string;
  statusMessage: string | null;
}

export interface SearchStatusActions {
  searchStarted(): void;
  /** A search ended; `answered` names the query and folder it answered. */
  searchEnded(answered: string): void;
}

export interface GitHubUiActions {
  setTokenText(tokenText: string): void;
  setGitHubStatus(statusMessage: string | null): void;
  /** A connection or disconnection finished: the field empties and the status says how it went. */
  finishGitHubChange(statusMessage: string): void;
}

export type GitHubUiStore = GitHubUiState & GitHubUiActions;

/** A GitHub slice of its own, for modules tested apart from the one store. */
export function createGitHubUiStore(initial: Partial<GitHubUiState> = {}): StoreApi<GitHubUiStore> {
  return createStore<GitHubUiStore>()((set) => ({
    tokenText: '',
    statusMessage: null,
    ...initial,
    ...gitHubUiActions(set),
  }));
}

function gitHubUiActions(set: SetSlice<GitHubUiState>): GitHubUiActions {
  return {
    setTokenText: (tokenText) => set({ tokenText }),
    setGitHubStatus: (statusMessage) => set({ statusMessage }),
    finishGitHubChange: (statusMessage) => set({ tokenText: '', statusMessage }),
  };
}

// A document's line ends, as counted when it is read.
export type LineEnd = 'LF' | 'CRLF';

export interface LineEndCounts {
  lf: number;
  crlf: number;
  /** Carriage returns with no line feed after them. */
  cr: number;
}

/** A file opened with line ends of more than one kind: what it has, and what a save writes. */
export interface MixedLineEnds {
  counts: LineEndCounts;
  savedAs: LineEnd;
}

export interface LineEndsState {
  /** By path: a file opened with line ends of more than one kind. */
  mixedLineEnds: Record<string, MixedLineEnds>;
}

export interface LineEndsActions {
  setMixedLineEnds(mixedLineEnds: Record<string, MixedLineEnds>): void;
}

export interface PaletteQueryState {
  paletteQuery: string;
}

export interface PaletteQueryActions {
  setPaletteQuery(paletteQuery: string): void;
}

export interface TabsState {
  tabs: EditorTab[];
}

export interface WorkspaceState {
  currentFileQuery: string;
  fileTree: FileNode | null;
  isSidebarOpen: boolean;
  sidebarMode: SidebarMode;
  workspace: WorkspaceView;
  workspaceQuery: string;
  workspaceResults: SearchResult[];
}

export interface SettingsState {
  isSettingsOpen: boolean;
  settings: PageSettings;
}

export interface PaletteState extends PaletteQueryState {
  isPaletteOpen: boolean;
}

export interface ShortcutsViewState {
  /** Help > Keyboard Shortcuts is shown. */
  isShortcutsOpen: boolean;
}

export type UiState = TabsState &
  WorkspaceState &
  SettingsState &
  PaletteState &
  ShortcutsViewState &
  SearchStatusState &
  FindSliceState & { format: FormatState } & TreeUiState &
  GitHubUiState &
  LineEndsState &
  PageState;

export interface UiActions
  extends
    PageActions,
    TreeUiActions,
    SearchStatusActions,
    FindActions,
    GitHubUiActions,
    LineEndsActions,
    PaletteQueryActions {
  closeTab(tabId: string): void;
  keepTab(tabId: string): void;
  /** Puts the tab at `index` of the strip (clamped to it), the others keeping their order. */
  moveTab(tabId: string, index: number): void;
  /** The tab's text at `savedVersion` is on disk (under the patch's path when given). */
  markTabSaved(tabId: string, savedVersion: number, patch?: TabPatch): void;
  /** Opens a tab, dirty when its version is not the saved one. */
  openTab(tab: EditorTab): void;
  /**
   * Gives tabs the text now on disk, at `version`, as their saved and current
   * text: clean again. `content` is null for a tab whose model took the text.
   */
  reloadTabs(updates: ReadonlyArray<{ id: string; content: string | null; version: number }>): void;
  /** The editor made a model of the tab's text, which owns it from now on. */
  releaseTabText(tabId: string): void;
  setActiveTab(tabId: string | null): void;
  setCurrentFileQuery(text: string): void;
  setFileTree(tree: FileNode | null): void;
  setPaletteOpen(value: boolean | ((open: boolean) => boolean)): void;
  setSettings(settings: PageSettings): void;
  setSettingsOpen(open: boolean): void;
  setShortcutsOpen(open: boolean): void;
  /** Changes what `patch` names of the open files' formats, keeping the rest. */
  updateFormat(patch: Partial<FormatState>): void;
  setSidebarMode(mode: SidebarMode): void;
  setSidebarOpen(open: boolean): void;
  setWorkspaceQuery(text: string): void;
  setWorkspaceSearch(query: string, results: SearchResult[]): void;
  toggleNode(path: string): void;
  /** The tab's text is now at `version`. */
  updateTabVersion(tabId: string, version: number): void;
  /**
   * Moves tabs at or under `oldPath` to `newPath`. `versions` gives, by old tab
   * id, the version of a document that got a new model: it is clean at that
   * version unless it was dirty.
   */
  updateRenamedPath(oldPath: string, newPath: string, language?: string, versions?: ReadonlyMap<string, number>): void;
  updateWorkspaceState(rootPath: string | null, expandedNodes?: string[]): void;
}

export type UiStore = UiState & UiActions;

export function initialUiState(): UiState {
  return {
    // Documents and tabs.
    tabs: [],
    // The workspace.
    currentFileQuery: '',
    fileTree: null,
    isSidebarOpen: true,
    sidebarMode: 'explorer',
    workspace: { activeTabId: null, expandedNodes: [], rootPath: null },
    workspaceQuery: '',
    workspaceResults: [],
    // Settings.
    isSettingsOpen: false,
    settings: withoutWorkspace(defaultSettings()),
    // The palette.
    isPaletteOpen: false,
    isShortcutsOpen: false,
    paletteQuery: '',
    // Search.
    searchRunning: 0,
    searchAnswered: null,
    find: initialFindState(),
    format: initialFormatState(),
    // The tree's menus and dialogs.
    ...initialTreeUiState(),
    // GitHub.
    tokenText: '',
    statusMessage: null,
    // Line ends.
    mixedLineEnds: {},
    // The page.
    ...initialPageState(),
  };
}

/** The last "/"-separated segment of a path. */
export function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/**
 * `value` moved from under `oldPath` to under `newPath`, or null when it is
 * neither `oldPath` itself nor inside it. The "/" test keeps /w/src from
 * matching /w/src2.
 */
export function movedPath(value: string, oldPath: string, newPath: string): string | null {
  if (value === oldPath) return newPath;
  if (value.startsWith(oldPath + '/')) return newPath + value.slice(oldPath.length);
  return null;
}

function withActive(workspace: WorkspaceView, activeTabId: string | null): WorkspaceView {
  return workspace.activeTabId === activeTabId ? workspace : { ...workspace, activeTabId };
}

/** Replaces records chosen by `change`, keeping the list itself when nothing changed. */
function mapTabs(tabs: EditorTab[], change: (tab: EditorTab) => EditorTab): EditorTab[] {
  let changed = false;
  const next = tabs.map((tab) => {
    const updated = change(tab);
    if (updated !== tab) changed = true;
    return updated;
  });
  return changed ? next : tabs;
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((entry, i) => entry === b[i]);
}

export function createUiStore(initial: Partial<UiState> = {}): StoreApi<UiStore> {
  return createStore<UiStore>()((set, get) => ({
    ...initialUiState(),
    ...initial,
    ...pageActions(set, get),
    ...gitHubUiActions(set),
    ...findActions(set),

    ...treeUiActions(set),
    searchStarted: () => set((state) => ({ searchRunning: state.searchRunning + 1 })),
    searchEnded: (searchAnswered) => set((state) => ({ searchRunning: state.searchRunning - 1, searchAnswered })),
    setMixedLineEnds: (mixedLineEnds) => set({ mixedLineEnds }),
    setPaletteQuery: (paletteQuery) => set({ paletteQuery }),

    closeTab: (tabId) =>
      set((state) => {
        const tabs = state.tabs.filter((tab) => tab.id !== tabId);
        let activeTabId = state.workspace.activeTabId;
        if (activeTabId === tabId) activeTabId = tabs.length ? tabs[tabs.length - 1].id : null;
        if (tabs.length === state.tabs.length && activeTabId === state.workspace.activeTabId) return state;
        return {
          tabs: tabs.length === state.tabs.length ? state.tabs : tabs,
          workspace: withActive(state.workspace, activeTabId),
        };
      }),

    moveTab: (tabId, index) =>
      set((state) => {
        const from = state.tabs.findIndex((tab) => tab.id === tabId);
        const to = Math.min(Math.max(0, Math.floor(index)), state.tabs.length - 1);
        if (from < 0 || from === to) return state;
        const tabs = state.tabs.filter((tab) => tab.id !== tabId);
        tabs.splice(to, 0, state.tabs[from]);
        return { tabs };
      }),

    keepTab: (tabId) =>
      set((state) => ({
        tabs: mapTabs(state.tabs, (tab) => (tab.id === tabId && tab.preview ? { ...tab, preview: false } : tab)),
      })),

    markTabSaved: (tabId, savedVersion, patch) =>
      set((state) => {
        // Edits made while the text was written leave the tab dirty.
        const tabs = mapTabs(state.tabs, (tab) =>
          tab.id === tabId ? { ...tab, ...(patch ?? {}), savedVersion, preview: false } : tab,
        );
        return patch ? { tabs, workspace: withActive(state.workspace, patch.id) } : { tabs };
      }),

    openTab: (tab) =>
      set((state) => {
        if (state.tabs.some((open) => open.id === tab.id)) {
          return { workspace: withActive(state.workspace, tab.id) };
        }
        const record = tab;
        let tabs: EditorTab[];
        const replaceAt = tab.preview ? state.tabs.findIndex((open) => open.preview && !isDirty(open)) : -1;
        if (replaceAt >= 0) {
          tabs = state.tabs.slice();
          tabs[replaceAt] = record;
        } else {
          tabs = [...state.tabs, record];
        }
        return { tabs, workspace: withActive(state.workspace, tab.id) };
      }),

    reloadTabs: (updates) =>
      set((state) => {
        const byId = new Map(updates.map((update) => [update.id, update]));
        return {
          tabs: mapTabs(state.tabs, (tab) => {
            const update = byId.get(tab.id);
            if (update === undefined) return tab;
            const { content, version } = update;
            if (tab.content === content && tab.version === version && tab.savedVersion === version) return tab;
            return { ...tab, content, version, savedVersion: version };
          }),
        };
      }),

    releaseTabText: (tabId) =>
      set((state) => ({
        tabs: mapTabs(state.tabs, (tab) =>
          tab.id === tabId && tab.content !== null ? { ...tab, content: null } : tab,
        ),
      })),

    setActiveTab: (tabId) => set((state) => ({ workspace: withActive(state.workspace, tabId) })),
    setCurrentFileQuery: (currentFileQuery) => set({ currentFileQuery }),
    setFileTree: (fileTree) => set({ fileTree }),
    setPaletteOpen: (value) =>
      set((state) => ({ isPaletteOpen: typeof value === 'function' ? value(state.isPaletteOpen) : value })),
    setSettings: (settings) => set({ settings }),
    setSettingsOpen: (isSettingsOpen) => set({ isSettingsOpen }),
    updateFormat: (patch) => set((state) => ({ format: { ...state.format, ...patch } })),
    setShortcutsOpen: (isShortcutsOpen) =>
      set((state) => (state.isShortcutsOpen === isShortcutsOpen ? state : { isShortcutsOpen })),
    setSidebarMode: (sidebarMode) => set({ sidebarMode }),
    setSidebarOpen: (isSidebarOpen) => set({ isSidebarOpen }),
    setWorkspaceQuery: (workspaceQuery) => set({ workspaceQuery }),
    setWorkspaceSearch: (workspaceQuery, workspaceResults) => set({ workspaceQuery, workspaceResults }),

    toggleNode: (path) =>
      set((state) => {
        const nodes = state.workspace.expandedNodes;
        const expandedNodes = nodes.includes(path) ? nodes.filter((entry) => entry !== path) : [...nodes, path];
        return { workspace: { ...state.workspace, expandedNodes } };
      }),

    updateTabVersion: (tabId, version) =>
      set((state) => ({
        tabs: mapTabs(state.tabs, (tab) => {
          if (tab.id !== tabId) return tab;
          const dirty = version !== tab.savedVersion;
          // An edited preview is kept for good: undoing back to the saved text must not let it be replaced.
          const preview = tab.preview && !dirty;
          return tab.version === version && tab.preview === preview ? tab : { ...tab, version, preview };
        }),
      })),

    updateRenamedPath: (oldPath, newPath, language, versions) =>
      set((state) => {
        const newName = lastSegment(newPath);
        const rebased = (tab: EditorTab) => {
          const version = versions?.get(tab.id);
          return version === undefined ? {} : { version, savedVersion: isDirty(tab) ? NO_SAVED_VERSION : version };
        };
        const tabs = mapTabs(state.tabs, (tab) => {
          if (tab.path === oldPath || tab.id === oldPath) {
            return {
              ...tab,
              ...rebased(tab),
              id: newPath,
              path: newPath,
              name: newName,
              language: language ?? tab.language,
            };
          }
          if (tab.path.startsWith(oldPath + '/')) {
            const path = newPath + tab.path.slice(oldPath.length);
            return { ...tab, ...rebased(tab), path, name: lastSegment(path), id: tab.id === tab.path ? path : tab.id };
          }
          return tab;
        });
        const active = state.workspace.activeTabId;
        const activeTabId = active === null ? null : (movedPath(active, oldPath, newPath) ?? active);
        const expanded = state.workspace.expandedNodes.map((entry) => movedPath(entry, oldPath, newPath) ?? entry);
        const expandedChanged = !sameList(expanded, state.workspace.expandedNodes);
        const workspace =
          activeTabId === active && !expandedChanged
            ? state.workspace
            : {
                ...state.workspace,
                activeTabId,
                expandedNodes: expandedChanged ? expanded : state.workspace.expandedNodes,
              };
        return { tabs, workspace };
      }),

    updateWorkspaceState: (rootPath, expandedNodes) =>
      set((state) => ({
        workspace: {
          ...state.workspace,
          rootPath,
          expandedNodes: expandedNodes ?? (rootPath === null ? [] : [rootPath]),
        },
      })),
  }));
}

/** The page's one store. */
export const uiStore = createUiStore();

/** The current state, read directly; for work that resumes after a wait. */
export function getUiState(): UiStore {
  return uiStore.getState();
}

/** Subscribes a view to the slice of the store it shows. */
export function useUi<T>(selector: (state: UiStore) => T): T {
  return useStore(uiStore, selector);
}

/** The tab shown in the editor, or null. */
/**
 * The page's zoom as a factor. Pointer positions are in the window's pixels; a place in the page's
 * own (a menu placed at the pointer) is the position divided by it.
 */
export function pageZoomFactor(state: UiState = getUiState()): number {
  return zoomShown(state.settings.zoom) / 100;
}

export function activeTab(state: UiState): EditorTab | null {
  const id = state.workspace.activeTabId;
  return id === null ? null : (state.tabs.find((tab) => tab.id === id) ?? null);
}
