// What the native menu's items and the page's own shortcuts do. The document
// commands are handled here; the rest of the menu's ids are ignored until
// their views exist.
import { documents } from './documents';
import { runEditorAction } from './editorBridge';
import { getUiState } from './store';
import { openFolderPicker, refreshWorkspace } from './workspace';

const EDITOR_ACTIONS: Record<string, string> = {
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
};

/** Runs the action of a menu item id; ids without one are ignored. */
export function dispatchNativeCommand(id: string): void {
  const state = getUiState();
  const editorAction = EDITOR_ACTIONS[id];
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
    documents.cancelPrompt();
    return;
  }
  if (!event.metaKey && !event.ctrlKey) return;
  const key = event.key.toLowerCase();
  if (key === 's') {
    event.preventDefault();
    void documents.saveActive(false);
  }
}
