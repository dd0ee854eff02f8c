import { narrowConnections } from './connectPolicy';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/app.css';
import { App } from './App';
import { diskSync, documents } from './documents';
import { loadEditorModule } from './editorBridge';
import {
  FILE_CHANGED_EVENT,
  destroyWindow,
  isHostAvailable,
  listDir,
  onCloseRequested,
  setUnsavedWork,
  subscribe,
  type FileChange,
} from './hostClient';
import { handleTabKeys, handleWindowKeyDown } from './menuCommands';
import { createOpenPaths, subscribeOpenPaths } from './openPaths';
import { pageStore, showBanner } from './pageState';
import { journal, recoverAtStart } from './recovery';
import { session } from './session';
import { uiStore } from './store';
import { showFolder } from './workspace';
import { loadSettingsAtStart } from '../settings/settingsSync';

narrowConnections();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

// The editor chunk is large and evaluating it holds the page's thread for a while, so it starts
// loading only once the settings are in and the welcome screen with its recent files has been
// painted (or after a second at the latest); opening a document before that loads it at once.
const settingsLoaded = loadSettingsAtStart();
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
  showFolder,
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
  if (change && typeof change.path === 'string' && typeof change.identity === 'string') void diskSync.handleChange(change);
});
// Users always have the journal; the typing benchmark turns it off to compare, in one run.
if (localStorage.getItem('vellix:journal') !== 'off') journal.start();
void recoverAtStart();
window.addEventListener('pagehide', () => {
  // Whatever is unsaved is in the journal before the page goes.
  documents.syncActiveTabFromEditor();
  journal.flush();
  documents.dispose();
});
