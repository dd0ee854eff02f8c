import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HostError } from '../../app/base/hostClient';
import { createWorkspaceSearch } from '../../app/services/workspaceSearch';
import {
  createTreeUiStore,
  createUiStore,
  type EditorTab,
  type FileNode,
  type SearchResult,
} from '../../app/state/store';
import {
  contextMenuPosition,
  createTreeActions,
  folderOf,
  isValidEntryName,
  joinPath,
  resizedSidebarWidth,
  type TreeActionDeps,
} from '../../app/services/treeActions';
import { visibleRows } from '../../app/state/treeRows';
import { createWorkspaceOps } from '../../app/services/workspace';
import { defaultSettings } from '../../app/base/settingsModel';

const dir = (path: string, children: FileNode[] = []): FileNode => ({
  name: path.split('/').pop()!,
  path,
  isDir: true,
  children,
});
const file = (path: string): FileNode => ({ name: path.split('/').pop()!, path, isDir: false, children: [] });
const tab = (path: string): EditorTab => ({
  id: path,
  path,
  name: path.split('/').pop()!,
  language: 'typescript',
  content: '',
  version: 1,
  savedVersion: 1,
  preview: false,
});

describe('entry names and paths', () => {
  it.each([
    ['a.ts', true],
    ['  a.ts  ', true],
    ['', false],
    ['   ', false],
    ['a/b', false],
    ['/', false],
    ['..', true],
  ])('isValidEntryName(%j) is %s', (name, valid) => {
    expect(isValidEntryName(name)).toBe(valid);
  });

  it.each([
    ['/w', 'a.ts', '/w/a.ts'],
    ['/w/', ' a.ts ', '/w/a.ts'],
    ['/w//', 'a', '/w//a'],
    ['/', 'etc', '/etc'],
  ])('joinPath(%j, %j) is %j', (folder, name, path) => {
    expect(joinPath(folder, name)).toBe(path);
  });

  it.each([
    ['/w/src/a.ts', '/w/src'],
    ['/w', '/'],
    ['/', '/'],
  ])('the folder of %j is %j', (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });
});

describe('context menu position', () => {
  const window = { width: 1000, height: 800 };
  it.each([
    ['folder', 990, 100, 764, 100],
    ['file', 990, 100, 764, 100],
    ['file', 100, 790, 100, 636],
    ['folder', 100, 790, 100, 560],
    ['folder', 20, 30, 20, 30],
    ['file', 764, 636, 764, 636],
  ] as const)('a %s menu at (%i, %i) opens at (%i, %i)', (kind, x, y, left, top) => {
    expect(contextMenuPosition(kind, { x, y }, window)).toEqual({ x: left, y: top });
  });
});

describe('sidebar resizer', () => {
  it.each([
    [268, 0, 268],
    [268, -500, 180],
    [268, 1000, 440],
    [268, 172, 440],
    [268, -88, 180],
    [200, 30, 230],
  ])('from %i moved %i gives %i', (start, moved, width) => {
    expect(resizedSidebarWidth(start, moved)).toBe(width);
  });
});

function treeHarness(options: { tabs?: EditorTab[]; expanded?: string[]; root?: string | null } = {}) {
  const root = options.root === undefined ? '/w' : options.root;
  const store = createUiStore({
    tabs: options.tabs ?? [],
    workspace: {
      activeTabId: options.tabs?.[0]?.id ?? null,
      expandedNodes: options.expanded ?? (root ? [root] : []),
      rootPath: root,
    },
    fileTree: root ? dir(root) : null,
  });
  const tree = createTreeUiStore();
  const banner = { message: null as string | null };
  const deps: TreeActionDeps = {
    store,
    tree,
    showBanner: (message) => (banner.message = message),
    clearBanner: () => (banner.message = null),
    createTextFile: vi.fn(async () => {}),
    createDirectory: vi.fn(async () => {}),
    renamePath: vi.fn(async () => {}),
    deletePath: vi.fn(async () => {}),
    writeClipboardText: vi.fn(async () => {}),
    revealPath: vi.fn(async () => {}),
    openFolder: vi.fn(async () => {}),
    refreshWorkspace: vi.fn(async () => {}),
    openFile: vi.fn(async () => {}),
    renameOpenPaths: (oldPath, newPath, language) => store.getState().updateRenamedPath(oldPath, newPath, language),
    detectLanguage: (path) => (path.endsWith('.md') ? 'markdown' : 'typescript'),
    innerSize: () => ({ width: 1000, height: 800 }),
  };
  const actions = createTreeActions(deps);
  const submit = async (value: string) => {
    actions.setFileActionValue(value);
    await actions.submitFileAction();
  };
  return { store, tree, banner, deps, actions, submit, ui: () => store.getState() };
}

describe('create and rename dialog', () => {
  it('renaming a folder moves its open tabs and keeps it expanded under the new path', async () => {
    const h = treeHarness({
      tabs: [tab('/w/src/a.ts'), tab('/w/src2/b.ts')],
      expanded: ['/w', '/w/src', '/w/src/util'],
    });
    h.actions.openFileAction('rename', dir('/w/src'));
    expect(h.tree.getState().fileAction).toMatchObject({ title: 'Rename Folder', value: 'src', targetPath: '/w' });
    await h.submit('lib');
    expect(h.deps.renamePath).toHaveBeenCalledWith('/w/src', '/w/lib');
    expect(h.ui().tabs.map((t) => [t.id, t.name])).toEqual([
      ['/w/lib/a.ts', 'a.ts'],
      ['/w/src2/b.ts', 'b.ts'],
    ]);
    expect(h.ui().workspace.expandedNodes).toEqual(['/w', '/w/lib', '/w/lib/util']);
    expect(h.ui().workspace.activeTabId).toBe('/w/lib/a.ts');
    expect(h.deps.refreshWorkspace).toHaveBeenCalled();
    expect(h.tree.getState().fileAction).toBeNull();
  });

  it('renaming a file gives its tab the language of the new name', async () => {
    const h = treeHarness({ tabs: [tab('/w/a.ts')] });
    h.actions.openFileAction('rename', file('/w/a.ts'));
    expect(h.tree.getState().fileAction?.title).toBe('Rename File');
    await h.submit('a.md');
    expect(h.ui().tabs[0]).toMatchObject({ id: '/w/a.md', name: 'a.md', language: 'markdown' });
  });

  it('renaming to the current name calls nothing and closes the dialog', async () => {
    const h = treeHarness();
    h.actions.openFileAction('rename', file('/w/a.ts'));
    await h.submit('  a.ts ');
    expect(h.deps.renamePath).not.toHaveBeenCalled();
    expect(h.tree.getState().fileAction).toBeNull();
  });

  it('renaming the workspace root lists the folder under its new name', async () => {
    const h = treeHarness({ expanded: ['/w', '/w/src'] });
    h.actions.openFileAction('rename', dir('/w'));
    await h.submit('v');
    expect(h.deps.renamePath).toHaveBeenCalledWith('/w', '/v');
    expect(h.ui().workspace.rootPath).toBe('/v');
    expect(h.ui().workspace.expandedNodes).toEqual(['/v', '/v/src']);
  });

  it.each([
    { mode: 'create-file' as const, expectedCall: 'createTextFile' as const },
    { mode: 'create-folder' as const, expectedCall: 'createDirectory' as const },
  ])('$mode refuses a name with a slash or only blanks before any host call', async ({ mode, expectedCall }) => {
    const h = treeHarness();
    h.actions.openFileAction(mode, dir('/w'));
    for (const name of ['a/b', '   ']) {
      await h.submit(name);
      expect(h.banner.message).toBe('Use a file/folder name without slashes.');
      expect(h.tree.getState().fileAction).not.toBeNull();
    }
    expect(h.deps[expectedCall]).not.toHaveBeenCalled();
  });

  it('creating a file opens it as a permanent tab after the tree is listed again', async () => {
    const h = treeHarness();
    const order: string[] = [];
    vi.mocked(h.deps.refreshWorkspace).mockImplementation(async () => void order.push('refresh'));
    vi.mocked(h.deps.openFile).mockImplementation(async () => void order.push('open'));
    h.actions.openFileAction('create-file', dir('/w/src'));
    expect(h.tree.getState().fileAction).toMatchObject({ title: 'New File', targetPath: '/w/src', value: '' });
    await h.submit(' new.ts ');
    expect(h.deps.createTextFile).toHaveBeenCalledWith('/w/src/new.ts');
    expect(h.deps.openFile).toHaveBeenCalledWith('/w/src/new.ts', { preview: false });
    expect(order).toEqual(['refresh', 'open']);
  });

  it('creating a folder in a collapsed folder expands it; in an expanded one leaves it so', async () => {
    const h = treeHarness({ expanded: ['/w', '/w/open'] });
    h.actions.openFileAction('create-folder', dir('/w/closed'));
    await h.submit('n');
    h.actions.openFileAction('create-folder', dir('/w/open'));
    await h.submit('n');
    expect(h.ui().workspace.expandedNodes).toEqual(['/w', '/w/open', '/w/closed']);
  });

  it('a failed host call shows its text and keeps the dialog open with what was typed', async () => {
    const h = treeHarness();
    vi.mocked(h.deps.createTextFile).mockRejectedValueOnce('File exists (os error 17)');
    h.actions.openFileAction('create-file', dir('/w'));
    await h.submit('a.ts');
    expect(h.banner.message).toBe('File exists (os error 17)');
    expect(h.tree.getState().fileAction?.value).toBe('a.ts');
    expect(h.tree.getState().busy).toBe(false);
  });
});

describe('context menu actions', () => {
  it('a tree action closes the menu, refreshes and clears the banner; a failure shows in the banner', async () => {
    const h = treeHarness();
    h.banner.message = 'old';
    h.actions.showContextMenu(file('/w/a.ts'), { x: 995, y: 795 });
    expect(h.tree.getState().contextMenu).toMatchObject({ kind: 'file', x: 764, y: 636 });
    await h.actions.copyPath(file('/w/a.ts'));
    expect(h.deps.writeClipboardText).toHaveBeenCalledWith('/w/a.ts');
    expect(h.tree.getState().contextMenu).toBeNull();
    expect(h.deps.refreshWorkspace).toHaveBeenCalledTimes(1);
    expect(h.banner.message).toBeNull();

    vi.mocked(h.deps.revealPath).mockRejectedValueOnce('No file manager answered.');
    await h.actions.revealNode(file('/w/a.ts'));
    expect(h.banner.message).toBe('No file manager answered.');
    expect(h.deps.refreshWorkspace).toHaveBeenCalledTimes(1);
  });

  it('delete keeps the dialog on failure, and closes the workspace when its root is deleted', async () => {
    const h = treeHarness({ tabs: [tab('/w/a.ts')] });
    vi.mocked(h.deps.deletePath).mockRejectedValueOnce('Permission denied (os error 13)');
    h.actions.openDeleteConfirm(dir('/w'));
    await h.actions.confirmDelete();
    expect(h.banner.message).toBe('Permission denied (os error 13)');
    expect(h.tree.getState().deleteRequest).not.toBeNull();

    await h.actions.confirmDelete();
    expect(h.tree.getState().deleteRequest).toBeNull();
    expect(h.ui().fileTree).toBeNull();
    expect(h.ui().workspace.rootPath).toBeNull();
    expect(h.ui().tabs).toHaveLength(1);
    expect(h.banner.message).toBeNull();
  });

  it('Find in Folder shows the sidebar in search mode and asks for the focus', () => {
    const h = treeHarness();
    h.ui().setSidebarOpen(false);
    h.actions.showContextMenu(dir('/w'), { x: 1, y: 1 });
    h.actions.focusWorkspaceSearch();
    expect(h.ui()).toMatchObject({ isSidebarOpen: true, sidebarMode: 'search' });
    expect(h.tree.getState()).toMatchObject({ contextMenu: null, searchFocusRequest: 1 });
  });
});

describe('opening and restoring the workspace', () => {
  function workspaceHarness(listDir: (path: string) => Promise<FileNode>) {
    const store = createUiStore();
    const banner = { message: null as string | null };
    const ops = createWorkspaceOps({
      store,
      listDir,
      openDialog: vi.fn(async () => null),
      showBanner: (message) => (banner.message = message),
      clearBanner: () => (banner.message = null),
    });
    return { store, banner, ops };
  }

  it('openFolder updates the settings as they are when the listing completes', async () => {
    let finish!: (tree: FileNode) => void;
    const h = workspaceHarness(() => new Promise((resolve) => (finish = resolve)));
    h.store.getState().setSettings({ ...defaultSettings(), recentFolders: ['/old'] });
    const opening = h.ops.openFolder('/w');
    // A change made while the host lists the folder survives.
    h.store.getState().setSettings({ ...h.store.getState().settings, fontSize: 20, recentFolders: ['/x', '/w'] });
    finish(dir('/w'));
    await opening;
    const { settings, workspace } = h.store.getState();
    expect(settings.fontSize).toBe(20);
    expect(settings.recentFolders).toEqual(['/w', '/x']);
    expect(workspace).toMatchObject({ rootPath: '/w', expandedNodes: ['/w'] });
  });

  it('restoreWorkspace: the saved expanded list, only the root when empty, the banner on failure', async () => {
    const h = workspaceHarness(async (path) => {
      if (path === '/gone') throw new HostError('No such file or directory (os error 2)', 'not_found');
      return dir(path);
    });
    await h.ops.restoreWorkspace('/w', []);
    expect(h.store.getState().workspace.expandedNodes).toEqual(['/w']);
    h.store.getState().updateWorkspaceState(null);
    await h.ops.restoreWorkspace('/w', ['/w', '/w/a']);
    expect(h.store.getState().workspace.expandedNodes).toEqual(['/w', '/w/a']);
    h.store.getState().updateWorkspaceState(null);
    h.store.getState().setFileTree(null);
    await h.ops.restoreWorkspace('/gone', []);
    expect(h.banner.message).toBe('Could not restore workspace: No such file or directory (os error 2)');
    expect(h.store.getState().workspace.rootPath).toBeNull();
  });

  it('a restore that finishes after the user opened another folder leaves that folder open', async () => {
    let finishRestore!: (tree: FileNode) => void;
    const h = workspaceHarness((path) =>
      path === '/saved' ? new Promise((resolve) => (finishRestore = resolve)) : Promise.resolve(dir(path)),
    );
    const restoring = h.ops.restoreWorkspace('/saved', []);
    await h.ops.openFolder('/chosen');
    finishRestore(dir('/saved'));
    await restoring;
    expect(h.store.getState().workspace.rootPath).toBe('/chosen');
    expect(h.store.getState().fileTree?.path).toBe('/chosen');
  });
});

describe('find in files', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function searchHarness(root: string | null = '/w') {
    const store = createUiStore({ workspace: { activeTabId: null, expandedNodes: [], rootPath: root } });
    const pending: Array<{
      query: string;
      root: string;
      resolve: (results: SearchResult[]) => void;
      reject: (e: unknown) => void;
    }> = [];
    const search = vi.fn(
      (query: string, rootPath: string) =>
        new Promise<SearchResult[]>((resolve, reject) => pending.push({ query, root: rootPath, resolve, reject })),
    );
    const runner = createWorkspaceSearch({ store, search });
    // The field changes, and the runner hears of it as the deferred copy would.
    const type = (text: string) => {
      store.getState().setWorkspaceQuery(text);
      runner.queryChanged(text, store.getState().workspace.rootPath);
    };
    // The field changes but the deferred copy has not caught up yet.
    const typeAhead = (text: string) => store.getState().setWorkspaceQuery(text);
    // One more key at the end of whatever the field holds now.
    const key = (char: string) => typeAhead(store.getState().workspaceQuery + char);
    const deferredCatchesUp = (text: string) => runner.queryChanged(text, store.getState().workspace.rootPath);
    return { store, search, pending, runner, type, typeAhead, key, deferredCatchesUp };
  }

  const hit = (filePath: string): SearchResult => ({ filePath, line: 1, column: 1, preview: 'x' });

  it('searches 150 ms after the last change, with the trimmed query, and writes the trimmed query back', async () => {
    const h = searchHarness();
    h.type('f');
    vi.advanceTimersByTime(100);
    h.type(' foo ');
    vi.advanceTimersByTime(149);
    expect(h.search).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(h.search).toHaveBeenCalledTimes(1);
    expect(h.search).toHaveBeenCalledWith('foo', '/w');
    h.pending[0].resolve([hit('/w/a')]);
    await vi.runAllTimersAsync();
    expect(h.store.getState()).toMatchObject({ workspaceQuery: 'foo', workspaceResults: [hit('/w/a')] });
    // The trimmed text coming back through the field does not search again.
    h.runner.queryChanged('foo', '/w');
    vi.advanceTimersByTime(500);
    expect(h.search).toHaveBeenCalledTimes(1);
  });

  it('drops the answer of a query that has since changed', async () => {
    const h = searchHarness();
    h.type('old');
    vi.advanceTimersByTime(150);
    h.type('new');
    h.pending[0].resolve([hit('/w/old')]);
    await Promise.resolve();
    expect(h.store.getState().workspaceResults).toEqual([]);
    vi.advanceTimersByTime(150);
    h.pending[1].resolve([hit('/w/new')]);
    await vi.runAllTimersAsync();
    expect(h.store.getState().workspaceResults).toEqual([hit('/w/new')]);
  });

  /** Types `query`, lets its search start and answers it with `hits`. */
  async function answeredSearch(h: ReturnType<typeof searchHarness>, query: string, hits: SearchResult[]) {
    h.type(query);
    vi.advanceTimersByTime(150);
    h.pending[h.pending.length - 1].resolve(hits);
    await vi.runAllTimersAsync();
  }

  it('a failed search keeps the earlier results', async () => {
    const h = searchHarness();
    await answeredSearch(h, 'a', [hit('/w/a')]);
    h.type('ab');
    vi.advanceTimersByTime(150);
    h.pending[1].reject('Permission denied (os error 13)');
    await vi.runAllTimersAsync();
    expect(h.store.getState()).toMatchObject({ workspaceQuery: 'ab', workspaceResults: [hit('/w/a')] });
  });

  it('an older search that the host ended for a newer one changes nothing', async () => {
    const h = searchHarness();
    await answeredSearch(h, 'a', [hit('/w/a')]);
    h.type('ab');
    vi.advanceTimersByTime(150);
    h.type('abc');
    vi.advanceTimersByTime(150);
    h.pending[1].reject('search superseded by a newer search');
    await vi.runAllTimersAsync();
    expect(h.store.getState()).toMatchObject({ workspaceQuery: 'abc', workspaceResults: [hit('/w/a')] });
    h.pending[2].resolve([hit('/w/abc')]);
    await vi.runAllTimersAsync();
    expect(h.store.getState().workspaceResults).toEqual([hit('/w/abc')]);
  });

  type SearchHarness = ReturnType<typeof searchHarness>;
  // Each case plays keys, deferred updates, focus changes and answers in one exact
  // order; the field must end with what the user typed (trimmed once nobody types in it).
  it.each<{
    name: string;
    root?: string | null;
    play: (h: SearchHarness) => Promise<void>;
    field: string;
    searched: string[];
  }>([
    {
      name: 'a leading blank clears late, after the next letter was typed',
      play: async (h) => {
        h.runner.fieldFocused();
        h.key(' ');
        h.key('n');
        h.deferredCatchesUp(' ');
        h.deferredCatchesUp(' n');
        vi.advanceTimersByTime(150);
      },
      field: ' n',
      searched: ['n'],
    },
    {
      name: 'a blank between words typed while the answer for the first word is on its way',
      play: async (h) => {
        h.runner.fieldFocused();
        h.type('foo');
        vi.advanceTimersByTime(150);
        h.key(' ');
        h.pending[0].resolve([hit('/w/a')]);
        await vi.runAllTimersAsync();
        h.key('b');
      },
      field: 'foo b',
      searched: ['foo'],
    },
    {
      name: 'the answer comes while the user is still typing in the field',
      play: async (h) => {
        h.runner.fieldFocused();
        h.type('foo ');
        vi.advanceTimersByTime(150);
        h.pending[0].resolve([hit('/w/a')]);
        await vi.runAllTimersAsync();
      },
      field: 'foo ',
      searched: ['foo'],
    },
    {
      name: 'leaving the field after the answer trims it without searching again',
      play: async (h) => {
        h.runner.fieldFocused();
        h.type(' foo ');
        vi.advanceTimersByTime(150);
        h.pending[0].resolve([hit('/w/a')]);
        await vi.runAllTimersAsync();
        h.runner.fieldLeft();
        h.deferredCatchesUp('foo');
        await vi.runAllTimersAsync();
      },
      field: 'foo',
      searched: ['foo'],
    },
    {
      name: 'leaving the field before the search keeps the waiting search',
      play: async (h) => {
        h.runner.fieldFocused();
        h.type('foo ');
        vi.advanceTimersByTime(100);
        h.runner.fieldLeft();
        h.deferredCatchesUp('foo');
        vi.advanceTimersByTime(50);
        h.pending[0].resolve([hit('/w/a')]);
        await vi.runAllTimersAsync();
      },
      field: 'foo',
      searched: ['foo'],
    },
    {
      name: 'leaving the field before the deferred copy caught up searches the trimmed text',
      play: async (h) => {
        h.runner.fieldFocused();
        h.type('fo');
        h.typeAhead('foo ');
        h.runner.fieldLeft();
        h.deferredCatchesUp('foo');
        vi.advanceTimersByTime(150);
        h.pending[0].resolve([hit('/w/a')]);
        await vi.runAllTimersAsync();
      },
      field: 'foo',
      searched: ['foo'],
    },
    {
      name: 'blanks typed into the focused field stay until it is left',
      play: async (h) => {
        h.runner.fieldFocused();
        h.type('  ');
        await vi.runAllTimersAsync();
        expect(h.store.getState().workspaceQuery).toBe('  ');
        h.runner.fieldLeft();
        h.deferredCatchesUp('');
      },
      field: '',
      searched: [],
    },
    {
      name: 'without a workspace a late clear leaves the newer text for the next one',
      root: null,
      play: async (h) => {
        h.typeAhead('ab');
        h.deferredCatchesUp('a');
        expect(h.store.getState().workspaceQuery).toBe('ab');
        h.deferredCatchesUp('ab');
      },
      field: '',
      searched: [],
    },
  ])('keeps what was typed: $name', async ({ root = '/w', play, field, searched }) => {
    const h = searchHarness(root);
    await play(h);
    vi.advanceTimersByTime(1000);
    expect(h.store.getState().workspaceQuery).toBe(field);
    expect(h.search.mock.calls.map(([query]) => query)).toEqual(searched);
  });

  it('answers that arrive while the field is typed in still show', async () => {
    const h = searchHarness();
    h.runner.fieldFocused();
    h.type(' foo');
    vi.advanceTimersByTime(150);
    h.typeAhead(' foo ');
    h.pending[0].resolve([hit('/w/a')]);
    await vi.runAllTimersAsync();
    expect(h.store.getState()).toMatchObject({ workspaceQuery: ' foo ', workspaceResults: [hit('/w/a')] });
  });

  it.each([
    { name: 'blanks only', root: '/w', text: '   ' },
    { name: 'no workspace open', root: null, text: 'foo' },
  ])('empties the field and the results: $name', async ({ root, text }) => {
    const h = searchHarness(root);
    h.store.getState().setWorkspaceSearch('x', [hit('/w/x')]);
    h.type(text);
    vi.advanceTimersByTime(500);
    expect(h.search).not.toHaveBeenCalled();
    expect(h.store.getState()).toMatchObject({ workspaceQuery: '', workspaceResults: [] });
  });
});

describe('visibleRows', () => {
  const tree = dir('/w', [
    dir('/w/a', [dir('/w/a/deep', [file('/w/a/deep/x.ts')]), file('/w/a/y.ts')]),
    file('/w/z.md'),
  ]);
  const shown = (expanded: string[]) =>
    visibleRows(tree, expanded).map((row) => `${row.depth}${row.expanded ? '▾' : ' '}${row.node.name}`);

  it.each([
    { name: 'a collapsed root shows only itself', expanded: [], rows: ['0 w'] },
    { name: 'an expanded root shows its children in order', expanded: ['/w'], rows: ['0▾w', '1 a', '1 z.md'] },
    {
      name: 'a folder expanded under a collapsed one stays hidden',
      expanded: ['/w', '/w/a/deep'],
      rows: ['0▾w', '1 a', '1 z.md'],
    },
    {
      name: 'every level expanded, with depths',
      expanded: ['/w', '/w/a', '/w/a/deep'],
      rows: ['0▾w', '1▾a', '2▾deep', '3 x.ts', '2 y.ts', '1 z.md'],
    },
  ])('$name', ({ expanded, rows }) => {
    expect(shown(expanded)).toEqual(rows);
  });

  it('walks a very deep chain without running out of stack', () => {
    let node = file('/d/leaf');
    const expanded: string[] = [];
    for (let i = 20000; i > 0; i--) {
      const path = `/d/${i}`;
      node = dir(path, [node]);
      expanded.push(path);
    }
    expect(visibleRows(node, expanded)).toHaveLength(20001);
  });
});
