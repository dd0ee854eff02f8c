import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDocuments, type DocumentDeps } from '../../app/services/documents';
import type { DiskSync } from '../../app/services/diskSync';
import type { Journal } from '../../app/services/recovery';
import { provideServices } from '../../app/services/services';
import { setEditorHandle, type EditorHandle } from '../../app/state/editorBridge';
import { ACTIONS } from '../../app/base/actionTable';
import { dispatchNativeCommand, handleTabKeys, handleWindowKeyDown } from '../../app/services/menuCommands';
import { initialPageState, pageStore } from '../../app/state/pageState';
import { initialUiState, uiStore, type EditorTab } from '../../app/state/store';
import { createTreeActions, treeUiStore } from '../../app/services/treeActions';
import { focusCurrentFileSearch, focusWorkspaceSearch } from '../../app/services/workbench';
import type { WorkspaceOps } from '../../app/services/workspace';
import type { WorkspaceSearch } from '../../app/services/workspaceSearch';
import type { GitHub } from '../../app/services/github';

vi.mock('../../app/services/workbench', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../app/services/workbench')>()),
  focusWorkspaceSearch: vi.fn(),
  focusCurrentFileSearch: vi.fn(),
}));

// The page's documents over its real stores, as the composition root wires them, with no host behind.
const documents = createDocuments({
  store: uiStore,
  page: pageStore,
  readTextFile: vi.fn(async () => ''),
  readTextFileInParts: vi.fn(async () => {}),
  writeFile: vi.fn(async () => {}),
  openDialog: vi.fn(async () => null),
  saveDialog: vi.fn(async () => null),
  requestWindowClose: vi.fn(async () => {}),
  editor: () => null,
  models: () => null,
  detectLanguage: () => 'plaintext',
  languagesReady: async () => undefined,
  refreshWorkspace: async () => {},
  now: Date.now,
  peekFile: async () => ({ identity: '', text: '' }),
  adoptIdentity: () => {},
} satisfies DocumentDeps);
const openFolderPicker = vi.fn(async () => {});
const refreshWorkspace = vi.fn(async () => {});
const workspace = { openFolderPicker, refreshWorkspace } as unknown as WorkspaceOps;
const treeActions = createTreeActions({
  store: uiStore,
  tree: treeUiStore,
  showBanner: () => {},
  clearBanner: () => {},
  createTextFile: vi.fn(async () => {}),
  createDirectory: vi.fn(async () => {}),
  renamePath: vi.fn(async () => {}),
  deletePath: vi.fn(async () => {}),
  writeClipboardText: vi.fn(async () => {}),
  revealPath: vi.fn(async () => {}),
  openFolder: vi.fn(async () => {}),
  refreshWorkspace,
  openFile: documents.openFile,
  renameOpenPaths: documents.renameOpenPaths,
  detectLanguage: () => 'plaintext',
  innerSize: () => ({ width: 1000, height: 800 }),
});
provideServices({
  documents,
  diskSync: {} as DiskSync,
  journal: {} as Journal,
  workspace,
  treeActions,
  github: {} as GitHub,
  workspaceSearch: {} as WorkspaceSearch,
});

const tab = (id: string): EditorTab => ({
  id,
  path: id,
  name: id.slice(id.lastIndexOf('/') + 1),
  language: 'plaintext',
  content: '',
  version: 1,
  savedVersion: 1,
  preview: false,
});

let ranActions: string[];

function withTabs(ids: string[], active: string | null = ids[ids.length - 1] ?? null) {
  uiStore.setState({ tabs: ids.map(tab), workspace: { ...uiStore.getState().workspace, activeTabId: active } });
}

beforeEach(() => {
  uiStore.setState(initialUiState());
  pageStore.setState(initialPageState());
  ranActions = [];
  const handle: EditorHandle = {
    shownTabId: () => null,
    runAction: (id) => ranActions.push(id),
    revealPosition: () => {},
    replaceSelection: () => {},
    focus: () => {},
  };
  setEditorHandle(handle);
});

afterEach(() => {
  setEditorHandle(null);
  vi.restoreAllMocks();
  openFolderPicker.mockClear();
  refreshWorkspace.mockClear();
  vi.mocked(focusWorkspaceSearch).mockClear();
  vi.mocked(focusCurrentFileSearch).mockClear();
});

describe('dispatchNativeCommand', () => {
  it('runs the editor action of each item that has one, and only that', () => {
    const withEditorAction = ACTIONS.filter((action) => action.editorAction);
    expect(withEditorAction.length).toBeGreaterThan(0);
    for (const action of withEditorAction) {
      ranActions = [];
      dispatchNativeCommand(action.id);
      expect(ranActions, action.id).toEqual([action.editorAction]);
    }
  });

  it('closes the open palette before an editor action, which needs the keyboard', () => {
    uiStore.setState({ isPaletteOpen: true });
    dispatchNativeCommand('native.find');
    expect(uiStore.getState().isPaletteOpen).toBe(false);
    expect(ranActions).toEqual(['actions.find']);
  });

  it('runs no editor action when no document is shown', () => {
    setEditorHandle(null);
    expect(() => dispatchNativeCommand('native.find')).not.toThrow();
  });

  it.each(['native.toggle-minimap', 'native.open', 'native.', 'settings', 'constructor', 'toString', '__proto__', ''])(
    'ignores %j',
    (id) => {
      withTabs(['/w/a', '/w/b']);
      const before = uiStore.getState();
      dispatchNativeCommand(id);
      expect(uiStore.getState()).toBe(before);
      expect(pageStore.getState()).toMatchObject(initialPageState());
      expect(ranActions).toEqual([]);
    },
  );

  it('toggles word wrap on and back, changing nothing else of the settings', () => {
    const before = uiStore.getState().settings;
    dispatchNativeCommand('native.toggle-word-wrap');
    expect(uiStore.getState().settings).toEqual({ ...before, wordWrap: 'on' });
    dispatchNativeCommand('native.toggle-word-wrap');
    expect(uiStore.getState().settings).toEqual(before);
    expect(uiStore.getState().settings).not.toBe(before);
  });

  it('sets the tab size', () => {
    for (const size of [8, 4, 2]) {
      dispatchNativeCommand(`native.tab-size-${size}`);
      expect(uiStore.getState().settings.tabSize).toBe(size);
    }
  });

  it('opens the palette for both of its items', () => {
    for (const id of ['native.goto-anything', 'native.command-palette']) {
      uiStore.setState({ isPaletteOpen: false });
      dispatchNativeCommand(id);
      expect(uiStore.getState().isPaletteOpen).toBe(true);
    }
  });

  it('toggles the sidebar, and shows it in explorer mode for the open files', () => {
    dispatchNativeCommand('native.toggle-sidebar');
    expect(uiStore.getState().isSidebarOpen).toBe(false);
    dispatchNativeCommand('native.toggle-sidebar');
    expect(uiStore.getState().isSidebarOpen).toBe(true);
    uiStore.setState({ isSidebarOpen: false, sidebarMode: 'search' });
    dispatchNativeCommand('native.show-open-files');
    expect(uiStore.getState()).toMatchObject({ isSidebarOpen: true, sidebarMode: 'explorer' });
  });

  it('cycles tabs, and does nothing with one tab or none', () => {
    withTabs(['/w/a', '/w/b', '/w/c'], '/w/a');
    dispatchNativeCommand('native.previous-file');
    expect(uiStore.getState().workspace.activeTabId).toBe('/w/c');
    dispatchNativeCommand('native.next-file');
    expect(uiStore.getState().workspace.activeTabId).toBe('/w/a');
    withTabs(['/w/a']);
    const before = uiStore.getState();
    dispatchNativeCommand('native.previous-file');
    expect(uiStore.getState()).toBe(before);
  });

  it('closes the active clean tab, and does nothing without one', () => {
    withTabs(['/w/a', '/w/b'], '/w/a');
    dispatchNativeCommand('native.close-file');
    expect(uiStore.getState().tabs.map((t) => t.id)).toEqual(['/w/b']);
    withTabs([], null);
    const before = uiStore.getState();
    dispatchNativeCommand('native.close-file');
    expect(uiStore.getState()).toBe(before);
    expect(pageStore.getState().pendingClose).toBeNull();
  });

  it('adds a new untitled document', () => {
    dispatchNativeCommand('native.new-file');
    expect(uiStore.getState().tabs.map((t) => t.name)).toEqual(['untitled']);
  });

  it('asks for a document before printing', async () => {
    dispatchNativeCommand('native.print');
    await vi.waitFor(() => expect(pageStore.getState().bannerMessage).toBe('Open a file before printing.'));
  });

  it('routes the file, folder, save and workspace items', () => {
    const openFilePicker = vi.spyOn(documents, 'openFilePicker').mockResolvedValue();
    const saveActive = vi.spyOn(documents, 'saveActive').mockResolvedValue(null);
    dispatchNativeCommand('native.open-file');
    dispatchNativeCommand('native.open-folder');
    dispatchNativeCommand('native.add-folder');
    dispatchNativeCommand('native.save');
    dispatchNativeCommand('native.save-as');
    dispatchNativeCommand('native.refresh-folders');
    dispatchNativeCommand('native.find-in-files');
    expect(openFilePicker).toHaveBeenCalledTimes(1);
    expect(openFolderPicker).toHaveBeenCalledTimes(2);
    expect(saveActive.mock.calls).toEqual([[false], [true]]);
    expect(refreshWorkspace).toHaveBeenCalledTimes(1);
    expect(focusWorkspaceSearch).toHaveBeenCalledTimes(1);
  });
});

function keyDown(
  key: string,
  mods: { ctrl?: boolean; meta?: boolean; shift?: boolean; alt?: boolean } = {},
  code = '',
) {
  return {
    key,
    code,
    ctrlKey: !!mods.ctrl,
    metaKey: !!mods.meta,
    shiftKey: !!mods.shift,
    altKey: !!mods.alt,
    preventDefault: vi.fn(),
    stopPropagation: vi.fn(),
  } as unknown as KeyboardEvent & {
    preventDefault: ReturnType<typeof vi.fn>;
    stopPropagation: ReturnType<typeof vi.fn>;
  };
}

describe('the window key handler', () => {
  it('closes every overlay on Escape, the prompt as if cancelled, without consuming the key', () => {
    withTabs(['/w/a']);
    uiStore.setState({ isPaletteOpen: true, isSettingsOpen: true });
    pageStore.setState({ pendingClose: { kind: 'tab', tabId: '/w/a' } });
    const node = { name: 'a', path: '/w/a', isDir: false, children: [] };
    treeUiStore.setState({
      contextMenu: { kind: 'file', node, x: 1, y: 1 },
      fileAction: { mode: 'rename', targetPath: '/w', title: 'Rename File', value: 'a', node },
      deleteRequest: { node },
    });
    const event = keyDown('Escape', { shift: true });
    handleWindowKeyDown(event);
    expect(uiStore.getState()).toMatchObject({ isPaletteOpen: false, isSettingsOpen: false });
    expect(uiStore.getState().tabs.map((t) => t.id)).toEqual(['/w/a']);
    expect(pageStore.getState().pendingClose).toBeNull();
    expect(treeUiStore.getState()).toMatchObject({ contextMenu: null, fileAction: null, deleteRequest: null });
    expect(event.preventDefault).not.toHaveBeenCalled();
  });

  type Expectation = 'palette' | 'save' | 'saveAs' | 'folder' | 'file' | 'settings' | 'workspaceSearch' | 'find' | null;
  it.each<[string, ReturnType<typeof keyDown>, Expectation]>([
    ['Ctrl+P', keyDown('p', { ctrl: true }), 'palette'],
    ['Cmd+P', keyDown('p', { meta: true }), 'palette'],
    ['Ctrl+S', keyDown('s', { ctrl: true }), 'save'],
    ['Ctrl+Shift+S asks for a path', keyDown('S', { ctrl: true, shift: true }), 'saveAs'],
    ['Cmd+Shift+S asks for a path', keyDown('S', { meta: true, shift: true }), 'saveAs'],
    ['Ctrl+Shift+O', keyDown('O', { ctrl: true, shift: true }), 'folder'],
    ['Ctrl+O', keyDown('o', { ctrl: true }), 'file'],
    // Keys with Alt belong to the menu (Control+Alt+F is Replace).
    ['Ctrl+Alt+F', keyDown('f', { ctrl: true, alt: true }), null],
    ['Cmd+Option+O', keyDown('o', { meta: true, alt: true }), null],
    ['Ctrl+,', keyDown(',', { ctrl: true }), 'settings'],
    ['Ctrl+Shift+F', keyDown('F', { ctrl: true, shift: true }), 'workspaceSearch'],
    // The editor's find, as the menu's Find... runs it: there is no other find-in-file field to show.
    ['Ctrl+F', keyDown('f', { ctrl: true }), 'find'],
    // Left to the menu, whose Command Palette item has this key.
    ['Ctrl+Shift+P', keyDown('P', { ctrl: true, shift: true }), null],
    ['S without a modifier', keyDown('s'), null],
    ['Alt+S', keyDown('s', { alt: true }), null],
    ['Ctrl+A', keyDown('a', { ctrl: true }), null],
  ])('%s', (_, event, expected) => {
    const saveActive = vi.spyOn(documents, 'saveActive').mockResolvedValue(null);
    const openFilePicker = vi.spyOn(documents, 'openFilePicker').mockResolvedValue();
    handleWindowKeyDown(event);
    const happened: Expectation[] = [];
    if (uiStore.getState().isPaletteOpen) happened.push('palette');
    if (saveActive.mock.calls.length) {
      expect(saveActive.mock.calls.length).toBe(1);
      happened.push(saveActive.mock.calls[0][0] ? 'saveAs' : 'save');
    }
    if (openFolderPicker.mock.calls.length) happened.push('folder');
    if (openFilePicker.mock.calls.length) happened.push('file');
    if (uiStore.getState().isSettingsOpen) happened.push('settings');
    if (vi.mocked(focusWorkspaceSearch).mock.calls.length) happened.push('workspaceSearch');
    // The utility bar's find field is never shown: no key focuses it.
    expect(focusCurrentFileSearch).not.toHaveBeenCalled();
    if (ranActions.includes('actions.find')) happened.push('find');
    expect(happened).toEqual(expected ? [expected] : []);
    expect(event.preventDefault).toHaveBeenCalledTimes(expected ? 1 : 0);
  });
});

describe('the tab keys', () => {
  const active = () => uiStore.getState().workspace.activeTabId;

  // The active tab after the key (from the second of three), and whether the key was consumed.
  it.each<[string, ReturnType<typeof keyDown>, string, boolean]>([
    ['Ctrl+Tab', keyDown('Tab', { ctrl: true }, 'Tab'), '/w/c', true],
    // WebKitGTK reports Control+Shift+Tab with the key "Unidentified".
    ['Ctrl+Shift+Tab', keyDown('Unidentified', { ctrl: true, shift: true }, 'Tab'), '/w/a', true],
    ['Ctrl+PageDown', keyDown('PageDown', { ctrl: true }, 'PageDown'), '/w/c', true],
    ['Ctrl+PageUp', keyDown('PageUp', { ctrl: true }, 'PageUp'), '/w/a', true],
    ['Alt+1', keyDown('1', { alt: true }, 'Digit1'), '/w/a', true],
    ['Alt+3 by its place', keyDown('"', { alt: true }, 'Digit3'), '/w/c', true],
    ['Alt+9 past the last tab', keyDown('9', { alt: true }, 'Digit9'), '/w/b', true],
    ['Cmd+Tab', keyDown('Tab', { meta: true }, 'Tab'), '/w/b', false],
    ['Ctrl+Shift+PageDown', keyDown('PageDown', { ctrl: true, shift: true }, 'PageDown'), '/w/b', false],
    ['Ctrl+Alt+Tab', keyDown('Tab', { ctrl: true, alt: true }, 'Tab'), '/w/b', false],
    ['Alt+Shift+2', keyDown('@', { alt: true, shift: true }, 'Digit2'), '/w/b', false],
    ['Tab', keyDown('Tab', {}, 'Tab'), '/w/b', false],
  ])('%s', (_, event, expected, consumed) => {
    withTabs(['/w/a', '/w/b', '/w/c'], '/w/b');
    handleTabKeys(event);
    expect(active()).toBe(expected);
    expect(event.preventDefault).toHaveBeenCalledTimes(consumed ? 1 : 0);
    expect(event.stopPropagation).toHaveBeenCalledTimes(consumed ? 1 : 0);
  });

  it('are left to the unsaved-changes prompt while it is open', () => {
    withTabs(['/w/a', '/w/b'], '/w/a');
    pageStore.setState({ pendingClose: { kind: 'tab', tabId: '/w/a' } });
    const event = keyDown('Tab', { ctrl: true }, 'Tab');
    handleTabKeys(event);
    expect(active()).toBe('/w/a');
    expect(event.preventDefault).not.toHaveBeenCalled();
  });
});
