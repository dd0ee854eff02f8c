import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/app.css';
import { App } from './App';
import { diskSync, documents } from './documents';
import { loadEditorModule } from './editorBridge';
import { FILE_CHANGED_EVENT, onCloseRequested, subscribe, type FileChange } from './hostClient';
import { handleWindowKeyDown } from './menuCommands';
import { journal, recoverAtStart } from './recovery';
import { uiStore } from './store';
import { loadSettingsAtStart } from '../settings/settingsSync';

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
documents.startAutosave();
onCloseRequested(documents.handleCloseRequest);
subscribe('native-menu-settings', () => uiStore.getState().setSettingsOpen(true));
window.addEventListener('keydown', handleWindowKeyDown);
diskSync.startWatching();
subscribe(FILE_CHANGED_EVENT, (payload) => {
  const change = payload as FileChange | null;
  if (change && typeof change.path === 'string' && typeof change.identity === 'string') void diskSync.handleChange(change);
});
// Users always have the journal; the typing benchmark turns it off to compare, in one run.
if (localStorage.getItem('vellix:journal') !== 'off') journal.start();
void recoverAtStart(diskSync.read, (path) => diskSync.adopt(path, ''));
window.addEventListener('pagehide', () => {
  // Whatever is unsaved is in the journal before the page goes.
  documents.syncActiveTabFromEditor();
  journal.flush();
  documents.dispose();
});
