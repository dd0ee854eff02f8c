// The page actions shared by the menu commands, the window's shortcuts and
// the command palette. Calls into the sidebar's and the settings drawer's
// views go through this module only, so they are made in one place.
import { closeTreeOverlays, documents, focusWorkspaceSearch as focusTreeSearch, openFolderPicker } from './services';
import { closeKeyboardShortcuts } from '../state/keyboardShortcutsState';
import { activeTab, getUiState, isDirty, type EditorTab, type UiStore } from '../state/store';

/** What the palette's commands act on: the workbench as it is when the palette opens. */
export interface WorkbenchActions {
  activeTab: EditorTab | null;
  workspaceRoot: string | null;
  closeActiveTab(): void;
  focusCurrentFileSearch(): void;
  focusPalette(): void;
  focusWorkspaceSearch(): void;
  openFilePicker(): void;
  openFolderPicker(): void;
  openGitHubSettings(): void;
  openSettings(): void;
  saveActiveTab(): void;
  togglePalette(): void;
  toggleSidebar(): void;
}

export const APP_NAME = 'Vellix Editor';

/** The window's title: the shown document's name, marked while it has unsaved changes, and the application's. */
export function windowTitle(state: UiStore): string {
  const tab = activeTab(state);
  if (!tab) return APP_NAME;
  return `${isDirty(tab) ? '• ' : ''}${tab.name} — ${APP_NAME}`;
}

/** Sets the page's zoom from the current one; remembered with the settings. */
export function setZoom(next: (percent: number) => number): void {
  const state = getUiState();
  const zoom = next(state.settings.zoom);
  if (zoom !== state.settings.zoom) state.setSettings({ ...state.settings, zoom });
}

export function openPalette(): void {
  getUiState().setPaletteOpen(true);
}

export function togglePalette(): void {
  getUiState().setPaletteOpen((open) => !open);
}

export function openSettings(): void {
  getUiState().setSettingsOpen(true);
}

// The settings drawer's GitHub status line, for the drawer to show.
let gitHubStatusSink: ((message: string | null) => void) | null = null;

/** Lets the settings drawer receive the status line that `openGitHubSettings` sets. */
export function setGitHubStatusSink(sink: ((message: string | null) => void) | null): void {
  gitHubStatusSink = sink;
}

export function openGitHubSettings(): void {
  const { github } = getUiState().settings;
  gitHubStatusSink?.(github.connected ? `Connected as ${github.username}.` : null);
  openSettings();
}

export function toggleSidebar(): void {
  const state = getUiState();
  state.setSidebarOpen(!state.isSidebarOpen);
}

/** Shows the sidebar's find-in-files panel and focuses its field once displayed. */
export function focusWorkspaceSearch(): void {
  focusTreeSearch();
}

/** Focuses the utility bar's find-in-current-file field, which is never displayed. */
export function focusCurrentFileSearch(): void {
  document.querySelector<HTMLInputElement>('.utility-file-query')?.focus();
}

export function closeActiveTab(): void {
  const id = getUiState().workspace.activeTabId;
  if (id !== null && getUiState().tabs.some((tab) => tab.id === id)) documents.requestCloseTab(id);
}

/** Closes every overlay at once; the unsaved-changes prompt as if "Cancel" was chosen. */
export function closeAllOverlays(): void {
  const state = getUiState();
  documents.cancelPrompt();
  if (state.isPaletteOpen) state.setPaletteOpen(false);
  if (state.isSettingsOpen) state.setSettingsOpen(false);
  closeKeyboardShortcuts();
  closeTreeOverlays();
}

/** The actions object for the given active tab and workspace root. */
export function createWorkbenchActions(activeTab: EditorTab | null, workspaceRoot: string | null): WorkbenchActions {
  return {
    activeTab,
    workspaceRoot,
    closeActiveTab,
    focusCurrentFileSearch,
    focusPalette: openPalette,
    focusWorkspaceSearch,
    openFilePicker: () => void documents.openFilePicker(),
    openFolderPicker: () => void openFolderPicker(),
    openGitHubSettings,
    openSettings,
    saveActiveTab: () => void documents.saveActive(false),
    togglePalette,
    toggleSidebar,
  };
}
