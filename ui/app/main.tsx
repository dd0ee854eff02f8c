import { narrowConnections } from './services/connectPolicy';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/app.css';
import { App } from './views/App';
import { encodedFiles } from './services/encodedFiles';
import { createDiskSync } from './services/diskSync';
import { createDocuments } from './services/documents';
import {
  configureEditor,
  getDocumentModels,
  getEditorHandle,
  loadEditorModule,
  type EditorModule,
} from './state/editorBridge';
import * as host from './base/hostClient';
import {
  FILE_CHANGED_EVENT,
  destroyWindow,
  isHostAvailable,
  listDir,
  onCloseRequested,
  setUnsavedWork,
  subscribe,
  type FileChange,
} from './base/hostClient';
import { detectLanguage } from './base/languages';
import { countingReaders } from './state/lineEnds';
import { handleTabKeys, handleWindowKeyDown } from './services/menuCommands';
import { createOpenPaths, subscribeOpenPaths } from './services/openPaths';
import { clearBanner, pageStore, showBanner } from './state/pageState';
import { focusWhenFree } from './base/focusTrap';
import { createJournal, recoverDocuments } from './services/recovery';
import { provideServices } from './services/services';
import { createClosedTabs, createSession } from './services/session';
import { pageZoomFactor, uiStore } from './state/store';
import { createTreeActions, treeUiStore } from './services/treeActions';
import { createWorkspaceOps } from './services/workspace';
import { createWorkspaceSearch, trackedSearch } from './services/workspaceSearch';
import { configuredApiBase, createGitHub, githubApiBase, githubUiStore } from './services/github';
import { createSettingsSync } from './services/settingsSync';

narrowConnections();

// The composition root: the page's services are built and wired here, once, before anything renders.
const workspace = createWorkspaceOps({
  store: uiStore,
  listDir: host.listDir,
  openDialog: host.openDialog,
  showBanner,
  clearBanner,
});

// Files in other encodings are read and saved beneath the identity checks, like any other.
const files = encodedFiles(host.readTextFile, host.readTextFileInParts, host.saveTextFile);

const diskSync = createDiskSync({
  store: uiStore,
  page: pageStore,
  fileIdentity: host.fileIdentity,
  readTextFile: files.readTextFile,
  readTextFileInParts: files.readTextFileInParts,
  saveTextFile: files.saveTextFile,
  watch: host.watchFile,
  unwatch: host.unwatchFile,
  editor: getEditorHandle,
  models: getDocumentModels,
  syncFromEditor: () => documents.syncActiveTabFromEditor(),
  saveTab: (tab) => documents.saveTab(tab),
});

const documents = createDocuments({
  store: uiStore,
  page: pageStore,
  ...countingReaders(diskSync.read, diskSync.readInParts),
  writeFile: diskSync.write,
  openDialog: host.openDialog,
  saveDialog: host.saveDialog,
  requestWindowClose: host.requestWindowClose,
  editor: getEditorHandle,
  models: getDocumentModels,
  detectLanguage,
  languagesReady: loadEditorModule,
  refreshWorkspace: workspace.refreshWorkspace,
  now: Date.now,
  onSaveConflict: diskSync.showConflict,
  onAutosaveConflict: diskSync.markChanged,
  beforeWindowClose: () => journal.flush(),
  onEdit: () => journal.noteChange(),
  focusWhenFree,
  revealWhenShown: (identity, target) =>
    void loadEditorModule().then((editor) => editor.revealWhenShown(identity, target)),
  peekFile: diskSync.peek,
  adoptIdentity: diskSync.adopt,
});

const journal = createJournal({
  store: uiStore,
  // With the byte order mark: a recovered document is saved as the file would have been.
  textOf: (tab) => documents.fileTextOf(tab),
  save: host.recoverySave,
  discard: host.recoveryDiscard,
  identityOf: (path) => diskSync.knownIdentity(path),
  pendingEdit: () => documents.pendingEdit(),
});

const treeActions = createTreeActions({
  store: uiStore,
  tree: treeUiStore,
  showBanner,
  clearBanner,
  createTextFile: host.createTextFile,
  createDirectory: host.createDirectory,
  renamePath: host.renamePath,
  deletePath: host.deletePath,
  writeClipboardText: host.writeClipboardText,
  revealPath: host.revealPath,
  openFolder: workspace.openFolder,
  refreshWorkspace: workspace.refreshWorkspace,
  openFile: documents.openFile,
  renameOpenPaths: documents.renameOpenPaths,
  detectLanguage,
  // In the page's own pixels, which the page's zoom makes fewer than the window's.
  innerSize: () => ({ width: window.innerWidth / pageZoomFactor(), height: window.innerHeight / pageZoomFactor() }),
});

const github = createGitHub({
  store: uiStore,
  ui: githubUiStore,
  fetch: (input, init) => globalThis.fetch(input, init),
  apiBase: () => githubApiBase(configuredApiBase()),
});

const workspaceSearch = createWorkspaceSearch({ store: uiStore, search: trackedSearch });

const session = createSession({
  store: uiStore,
  load: host.loadSession,
  save: host.saveSession,
  openFile: documents.openFile,
  views: async () => (await loadEditorModule()).currentViews(),
  seedViews: async (views) => (await loadEditorModule()).seedViews(views),
  showBanner,
});

const closedTabs = createClosedTabs({
  store: uiStore,
  openFile: documents.openFile,
  views: async () => (await loadEditorModule()).currentViews(),
  seedViews: async (views) => (await loadEditorModule()).seedViews(views),
});

const settingsSync = createSettingsSync({
  store: uiStore,
  page: pageStore,
  load: host.loadSettings,
  save: host.saveSettings,
  restoreWorkspace: workspace.restoreWorkspace,
  hostAvailable: isHostAvailable,
});

provideServices({ documents, diskSync, journal, workspace, treeActions, github, workspaceSearch, closedTabs });
// The editor chunk reports its edits to the documents when it registers.
configureEditor({ load: (): Promise<EditorModule> => import('./views/editorView'), onEdit: documents.reportEdit });

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

// The editor chunk is large and evaluating it holds the page's thread for a while, so it starts
// loading only once the settings are in and the welcome screen with its recent files has been
// painted (or after a second at the latest); opening a document before that loads it at once.
settingsSync.start();
closedTabs.start();
const settingsLoaded = settingsSync.loadAtStart();
const settledOrLate = Promise.race([settingsLoaded.catch(() => {}), new Promise((r) => setTimeout(r, 1000))]);
void settledOrLate.then(() =>
  requestAnimationFrame(() => setTimeout(() => void loadEditorModule().catch(() => {}), 0)),
);
// The last session's tabs come back once the settings (and with them the workspace) are in.
void settingsLoaded.catch(() => {}).then(() => session.restore());
documents.startAutosave();

const SESSION_SAVE_LIMIT_MS = 3000;
onCloseRequested((request) => {
  let held = false;
  documents.handleCloseRequest({
    preventDefault: () => {
      held = true;
      request.preventDefault();
    },
  });
  if (held) return;
  // The window goes once the open tabs are on disk, or after a few seconds whatever happens.
  request.preventDefault();
  const limit = new Promise((resolve) => setTimeout(resolve, SESSION_SAVE_LIMIT_MS));
  void Promise.race([session.saveNow().catch(() => {}), limit]).then(() => destroyWindow().catch(() => {}));
});
if (isHostAvailable()) documents.watchUnsavedWork((unsaved) => void setUnsavedWork(unsaved).catch(() => {}));
subscribe('native-menu-settings', () => uiStore.getState().setSettingsOpen(true));
const { openPaths } = createOpenPaths({
  listDir,
  showFolder: workspace.showFolder,
  openFile: documents.openFile,
  bannerMessage: () => pageStore.getState().bannerMessage,
  showBanner,
});
subscribeOpenPaths(openPaths, settingsLoaded);
window.addEventListener('keydown', handleWindowKeyDown);
window.addEventListener('keydown', handleTabKeys, true);
diskSync.startWatching();
subscribe(FILE_CHANGED_EVENT, (payload) => {
  const change = payload as FileChange | null;
  if (change && typeof change.path === 'string' && typeof change.identity === 'string')
    void diskSync.handleChange(change);
});
// Users always have the journal; the typing benchmark turns it off to compare, in one run.
if (localStorage.getItem('vellix:journal') !== 'off') journal.start();
void recoverDocuments({
  store: uiStore,
  page: pageStore,
  journal,
  load: host.recoveryLoad,
  open: documents.openRecovered,
});
window.addEventListener('pagehide', () => {
  // Whatever is unsaved is in the journal before the page goes.
  documents.syncActiveTabFromEditor();
  journal.flush();
  documents.dispose();
});
