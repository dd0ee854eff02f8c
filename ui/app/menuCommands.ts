// What the native menu's items and the page's own shortcuts do. Ids the
// page has no action for are ignored.
import { documents } from './services';
import { runEditorAction } from './editorBridge';
import { printActiveTab } from './print';
import { pageStore } from './pageState';
import { getUiState } from './store';
import {
  closeAllOverlays,
  focusCurrentFileSearch,
  focusWorkspaceSearch,
  openPalette,
  openSettings,
  toggleSidebar,
} from './workbench';
import { openFolderPicker, refreshWorkspace } from './services';

// A Map, so that ids such as "constructor" find nothing inherited.
const EDITOR_ACTIONS = new Map<string, string>(Object.entries({
  'native.find': 'actions.find',
  'native.find-next': 'editor.action.nextMatchFindAction',
  'native.find-previous': 'editor.action.previousMatchFindAction',
  'native.replace': 'editor.action.startFindReplaceAction',
  'native.goto-line': 'editor.action.gotoLine',
  'native.toggle-comment': 'editor.action.commentLine',
  'native.toggle-block-comment': 'editor.action.blockComment',
  'native.indent': 'editor.action.indentLines',
  'native.unindent': 'editor.action.outdentLines',
  'native.duplicate-line': 'editor.action.copyLinesDownAction',
  'native.delete-line': 'editor.action.deleteLines',
  'native.swap-line-up': 'editor.action.moveLinesUpAction',
  'native.swap-line-down': 'editor.action.moveLinesDownAction',
  'native.show-completions': 'editor.action.triggerSuggest',
}));

/** Runs the action of a menu item id; ids without one are ignored. */
export function dispatchNativeCommand(id: string): void {
  const state = getUiState();
  const editorAction = EDITOR_ACTIONS.get(id);
  if (editorAction) {
    runEditorAction(editorAction);
    return;
  }
  switch (id) {
    case 'native.new-file':
      documents.newUntitledTab();
      break;
    case 'native.open-file':
      void documents.openFilePicker();
      break;
    case 'native.open-folder':
    case 'native.add-folder':
      void openFolderPicker();
      break;
    case 'native.save':
      void documents.saveActive(false);
      break;
    case 'native.save-as':
      void documents.saveActive(true);
      break;
    case 'native.print':
      void printActiveTab();
      break;
    case 'native.find-in-files':
      focusWorkspaceSearch();
      break;
    case 'native.goto-anything':
    case 'native.command-palette':
      openPalette();
      break;
    case 'native.toggle-sidebar':
      toggleSidebar();
      break;
    case 'native.show-open-files':
      state.setSidebarOpen(true);
      state.setSidebarMode('explorer');
      break;
    case 'native.toggle-word-wrap':
      state.setSettings({ ...state.settings, wordWrap: state.settings.wordWrap === 'on' ? 'off' : 'on' });
      break;
    case 'native.tab-size-2':
    case 'native.tab-size-4':
    case 'native.tab-size-8':
      state.setSettings({ ...state.settings, tabSize: Number(id.slice('native.tab-size-'.length)) });
      break;
    case 'native.close-file':
      if (state.workspace.activeTabId !== null) documents.requestCloseTab(state.workspace.activeTabId);
      break;
    case 'native.next-file':
      documents.cycleTab(1);
      break;
    case 'native.previous-file':
      documents.cycleTab(-1);
      break;
    case 'native.refresh-folders':
      void refreshWorkspace();
      break;
    default:
      break;
  }
}

/** The window's key handler, run after the focused element had the key. */
export function handleWindowKeyDown(event: KeyboardEvent): void {
  if (event.key === 'Escape') {
    closeAllOverlays();
    return;
  }
  // Command and Control alike. A key with Alt held is left to the menu: on
  // macOS Option changes the key's character, so these rules never see it
  // there, while here Control+Alt+F would still read "f" and swallow the
  // menu's Replace key.
  if ((!event.metaKey && !event.ctrlKey) || event.altKey) return;
  const key = event.key.toLowerCase();
  const shift = event.shiftKey;
  if (key === 'p' && !shift) openPalette();
  else if (key === 's') void documents.saveActive(shift); // Shift: Save As, as the File menu shows it
  else if (key === 'o' && shift) void openFolderPicker();
  else if (key === 'o') void documents.openFilePicker();
  else if (key === ',' && !shift) openSettings();
  else if (key === 'f' && shift) focusWorkspaceSearch();
  else if (key === 'f') focusCurrentFileSearch();
  else return;
  event.preventDefault();
}

/** Makes the tab at `index` (from 0) active, when there is one. */
export function goToTab(index: number): void {
  const tab = getUiState().tabs[index];
  if (tab) getUiState().setActiveTab(tab.id);
}

/**
 * The tab keys, seen before the focused element: the editor component binds
 * Control+PageUp and Control+PageDown to scrolling, and tab switching must
 * work wherever the focus is. Ctrl+Tab and Ctrl+PageDown go to the next tab,
 * with Shift or PageUp to the previous one; Alt+1 to Alt+9 to that tab.
 */
export function handleTabKeys(event: KeyboardEvent): void {
  if (event.metaKey || pageStore.getState().pendingClose !== null) return;
  let act: (() => void) | null = null;
  if (event.ctrlKey && !event.altKey) {
    // WebKitGTK reports Control+Shift+Tab (ISO_Left_Tab) with the key "Unidentified"; its code is still Tab.
    if (event.key === 'Tab' || event.code === 'Tab') act = () => documents.cycleTab(event.shiftKey ? -1 : 1);
    else if (!event.shiftKey && event.key === 'PageDown') act = () => documents.cycleTab(1);
    else if (!event.shiftKey && event.key === 'PageUp') act = () => documents.cycleTab(-1);
  } else if (event.altKey && !event.ctrlKey && !event.shiftKey) {
    // By the key's place, so that layouts whose digits need Shift work too.
    const digit = /^Digit([1-9])$/.exec(event.code);
    if (digit) act = () => goToTab(Number(digit[1]) - 1);
  }
  if (!act) return;
  event.preventDefault();
  event.stopPropagation();
  act();
}
