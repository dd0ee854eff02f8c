import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/app.css';
import { App } from './App';
import { documents } from './documents';
import { loadEditorModule } from './editorBridge';
import { onCloseRequested, subscribe } from './hostClient';
import { handleWindowKeyDown } from './menuCommands';
import { uiStore } from './store';
import { loadSettingsAtStart } from '../settings/settingsSync';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

// The editor chunk starts loading once the first frame is out, so the
// welcome screen never waits for it.
requestAnimationFrame(() => setTimeout(() => void loadEditorModule().catch(() => {}), 0));

void loadSettingsAtStart();
documents.startAutosave();
onCloseRequested(documents.handleCloseRequest);
subscribe('native-menu-settings', () => uiStore.getState().setSettingsOpen(true));
window.addEventListener('keydown', handleWindowKeyDown);
window.addEventListener('pagehide', () => documents.dispose());
