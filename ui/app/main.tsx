import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/app.css';
import { App } from './App';
import { documents } from './documents';
import { loadEditorModule } from './editorBridge';
import { isHostAvailable, onCloseRequested, setUnsavedWork, subscribe } from './hostClient';
import { handleWindowKeyDown } from './menuCommands';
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
if (isHostAvailable()) documents.watchUnsavedWork((unsaved) => void setUnsavedWork(unsaved).catch(() => {}));
subscribe('native-menu-settings', () => uiStore.getState().setSettingsOpen(true));
window.addEventListener('keydown', handleWindowKeyDown);
window.addEventListener('pagehide', () => documents.dispose());
