// What each user action of contract/actions.json runs, attached by its id. An action runs either
// its editor component action (named in the list) or its runner here; the tests check that every
// enabled action has exactly one of them and that no runner is left without an action.
import { flushSync } from 'react-dom';
import { actionById } from '../base/actionTable';
import { documents, openFolderPicker, refreshWorkspace, reopenClosedTab, treeActions } from './services';
import { cycleFocusRegion } from './focusRegions';
import { runEditorAction } from '../state/editorBridge';
import { convertLineEnds, showFormatPicker } from './formatActions';
import { printActiveTab } from './print';
import { openKeyboardShortcuts } from '../state/keyboardShortcutsState';
import { getUiState } from '../state/store';
import { finder } from './workspaceSearch';
import { zoomIn, zoomOut, DEFAULT_ZOOM } from '../base/zoom';
import {
  closeActiveTab,
  focusWorkspaceSearch,
  openGitHubSettings,
  openPalette,
  openSettings,
  setZoom,
  toggleSidebar,
} from './workbench';

/** Makes the tab at `index` (from 0) active, when there is one. */
function goToTab(index: number): void {
  const tab = getUiState().tabs[index];
  if (tab) getUiState().setActiveTab(tab.id);
}

function setTabSize(tabSize: number): void {
  const state = getUiState();
  state.setSettings({ ...state.settings, tabSize });
}

/** `digit`: the digit of a "Digit" key that chose the action, else 0. */
type Runner = (digit: number) => void;

// A Map, so that ids such as "constructor" find nothing inherited.
export const RUNNERS: ReadonlyMap<string, Runner> = new Map<string, Runner>(
  Object.entries({
    settings: () => openSettings(),
    'native.new-file': () => documents.newUntitledTab(),
    'native.open-file': () => void documents.openFilePicker(),
    'native.open-folder': () => void openFolderPicker(),
    'native.add-folder': () => void openFolderPicker(),
    'native.save': () => void documents.saveActive(false),
    'native.save-as': () => void documents.saveActive(true),
    'native.print': () => void printActiveTab(),
    'native.close-file': () => closeActiveTab(),
    'native.reopen-closed-tab': () => void reopenClosedTab(),
    'native.zoom-in': () => setZoom(zoomIn),
    'native.zoom-out': () => setZoom(zoomOut),
    'native.reset-zoom': () => setZoom(() => DEFAULT_ZOOM),
    'native.find-in-files': () => focusWorkspaceSearch(),
    'native.cancel-find-in-files': () => finder.cancel(),
    'native.goto-anything': () => openPalette(),
    'native.command-palette': () => openPalette(),
    'native.toggle-sidebar': () => toggleSidebar(),
    'native.show-open-files': () => {
      const state = getUiState();
      state.setSidebarOpen(true);
      state.setSidebarMode('explorer');
    },
    'native.toggle-word-wrap': () => {
      const state = getUiState();
      state.setSettings({ ...state.settings, wordWrap: state.settings.wordWrap === 'on' ? 'off' : 'on' });
    },
    'native.tab-size-2': () => setTabSize(2),
    'native.tab-size-4': () => setTabSize(4),
    'native.tab-size-8': () => setTabSize(8),
    'native.next-file': () => documents.cycleTab(1),
    'native.previous-file': () => documents.cycleTab(-1),
    'native.refresh-folders': () => void refreshWorkspace(),
    'native.keyboard-shortcuts': () => openKeyboardShortcuts(),
    'github.connect': () => openGitHubSettings(),
    'page.go-to-tab': (digit) => goToTab(digit - 1),
    'page.next-part': () => cycleFocusRegion(1),
    'page.previous-part': () => cycleFocusRegion(-1),
    'tree.new-file': () => treeActions.runOnSelected('new-file'),
    'tree.new-folder': () => treeActions.runOnSelected('new-folder'),
    'tree.rename': () => treeActions.runOnSelected('rename'),
    'tree.delete': () => treeActions.runOnSelected('delete'),
    'tree.copy-path': () => treeActions.runOnSelected('copy-path'),
    'tree.reveal': () => treeActions.runOnSelected('reveal'),
    'tree.open-folder': () => treeActions.runOnSelected('open-folder'),
    'tree.find-in-folder': () => treeActions.runOnSelected('find-in-folder'),
    // The document's format: the status bar's lists and conversions.
    'format.reopen-with-encoding': () => showFormatPicker('reopen'),
    'format.save-with-encoding': () => showFormatPicker('save'),
    'format.line-ends-lf': () => convertLineEnds('LF'),
    'format.line-ends-crlf': () => convertLineEnds('CRLF'),
    'format.change-indentation': () => showFormatPicker('indentation'),
  }),
);

/** Runs the enabled action `id`; an unknown or disabled id runs nothing. */
export function runAction(id: string, digit = 0): void {
  const action = actionById.get(id);
  if (!action?.enabled) return;
  if (action.editorAction) {
    // The open palette holds the keyboard, and the editor could not take it (the find field would
    // open without the focus): the palette closes first, its focus trap with it.
    if (getUiState().isPaletteOpen) flushSync(() => getUiState().setPaletteOpen(false));
    runEditorAction(action.editorAction);
  } else {
    RUNNERS.get(id)?.(digit);
  }
}
