import { describe, expect, it, vi } from 'vitest';
import { createUiStore, type FileNode } from '../../app/state/store';
import { createTreeActions, findNode, type TreeActionDeps } from '../../app/services/treeActions';
import { createTreeUiStore } from '../../app/state/store';
import { treeKeyMove, typeAheadIndex, visibleRows } from '../../app/state/treeRows';

const dir = (path: string, children: FileNode[] = []): FileNode => ({
  name: path.split('/').pop()!,
  path,
  isDir: true,
  children,
});
const file = (path: string): FileNode => ({ name: path.split('/').pop()!, path, isDir: false, children: [] });

// w/ (open)
//   a/ (open)
//     deep/ (closed, one file)
//     y.ts
//   empty/ (open, no children)
//   b.md
//   beta.txt
const TREE = dir('/w', [
  dir('/w/a', [dir('/w/a/deep', [file('/w/a/deep/x.ts')]), file('/w/a/y.ts')]),
  dir('/w/empty'),
  file('/w/b.md'),
  file('/w/beta.txt'),
]);
const ROWS = visibleRows(TREE, ['/w', '/w/a', '/w/empty']);
const at = (name: string) => ROWS.findIndex((row) => row.node.name === name);

describe('the tree keys', () => {
  it('give each row its level, place and number of siblings', () => {
    expect(ROWS.map((row) => `${row.node.name}:${row.depth + 1}:${row.position}/${row.setSize}`)).toEqual([
      'w:1:1/1',
      'a:2:1/4',
      'deep:3:1/2',
      'y.ts:3:2/2',
      'empty:2:2/4',
      'b.md:2:3/4',
      'beta.txt:2:4/4',
    ]);
  });

  it.each([
    { key: 'ArrowDown', from: 'y.ts', move: { kind: 'focus', index: at('empty') } },
    { key: 'ArrowDown', from: 'beta.txt', move: null },
    { key: 'ArrowUp', from: 'w', move: null },
    { key: 'ArrowUp', from: 'empty', move: { kind: 'focus', index: at('y.ts') } },
    { key: 'Home', from: 'b.md', move: { kind: 'focus', index: 0 } },
    { key: 'End', from: 'a', move: { kind: 'focus', index: ROWS.length - 1 } },
    { key: 'End', from: 'beta.txt', move: null },
    // Right: a closed folder opens, an open one is entered, an open empty one and a file do nothing.
    { key: 'ArrowRight', from: 'deep', move: { kind: 'expand', path: '/w/a/deep' } },
    { key: 'ArrowRight', from: 'a', move: { kind: 'focus', index: at('deep') } },
    { key: 'ArrowRight', from: 'empty', move: null },
    { key: 'ArrowRight', from: 'y.ts', move: null },
    // Left: an open folder closes; anything else goes to its folder, past the siblings above it.
    { key: 'ArrowLeft', from: 'empty', move: { kind: 'collapse', path: '/w/empty' } },
    { key: 'ArrowLeft', from: 'y.ts', move: { kind: 'focus', index: at('a') } },
    { key: 'ArrowLeft', from: 'beta.txt', move: { kind: 'focus', index: 0 } },
    { key: 'ArrowLeft', from: 'deep', move: { kind: 'focus', index: at('a') } },
    { key: 'Enter', from: 'a', move: null },
  ])('$key at $from', ({ key, from, move }) => {
    expect(treeKeyMove(ROWS, at(from), key)).toEqual(move);
  });

  it('has nothing to move to in an empty tree', () => {
    expect(treeKeyMove([], 0, 'ArrowDown')).toBeNull();
  });

  it.each([
    { typed: 'b', from: 'w', found: 'b.md' },
    // The same letter again steps to the next name starting with it, round to the top.
    { typed: 'bb', from: 'b.md', found: 'beta.txt' },
    { typed: 'bb', from: 'beta.txt', found: 'b.md' },
    // More letters narrow the name, keeping the row that still fits.
    { typed: 'be', from: 'b.md', found: 'beta.txt' },
    { typed: 'BE', from: 'w', found: 'beta.txt' },
    { typed: 'a', from: 'a', found: 'a' },
    { typed: 'q', from: 'w', found: null },
  ])('typing "$typed" at $from finds $found', ({ typed, from, found }) => {
    const index = typeAheadIndex(ROWS, at(from), typed);
    expect(index < 0 ? null : ROWS[index].node.name).toBe(found);
  });
});

describe("the palette's actions on the selected entry", () => {
  function harness(selected: string | null) {
    const store = createUiStore({
      workspace: { activeTabId: null, expandedNodes: ['/w'], rootPath: '/w' },
      fileTree: TREE,
    });
    const tree = createTreeUiStore();
    const deps = {
      store,
      tree,
      showBanner: vi.fn(),
      clearBanner: vi.fn(),
      createTextFile: vi.fn(async () => {}),
      createDirectory: vi.fn(async () => {}),
      renamePath: vi.fn(async () => {}),
      deletePath: vi.fn(async () => {}),
      writeClipboardText: vi.fn(async () => {}),
      revealPath: vi.fn(async () => {}),
      openFolder: vi.fn(async () => {}),
      refreshWorkspace: vi.fn(async () => {}),
      openFile: vi.fn(async () => {}),
      renameOpenPaths: vi.fn(),
      detectLanguage: () => 'plaintext',
      innerSize: () => ({ width: 1000, height: 800 }),
    } satisfies TreeActionDeps;
    tree.getState().selectTreeEntry(selected);
    return { deps, tree, actions: createTreeActions(deps) };
  }

  it.each([
    // A file's "New File" goes into the folder holding it, as the folder's menu would.
    { selected: '/w/a/y.ts', action: 'new-file', dialog: { mode: 'create-file', targetPath: '/w/a' } },
    { selected: '/w/a', action: 'new-folder', dialog: { mode: 'create-folder', targetPath: '/w/a' } },
    { selected: '/w/b.md', action: 'rename', dialog: { mode: 'rename', targetPath: '/w', value: 'b.md' } },
    // Nothing selected: the root.
    { selected: null, action: 'new-file', dialog: { mode: 'create-file', targetPath: '/w' } },
    // A selection that is gone from the tree falls back to the root as well.
    { selected: '/w/gone.txt', action: 'new-folder', dialog: { mode: 'create-folder', targetPath: '/w' } },
  ] as const)('$action on $selected opens its dialog', ({ selected, action, dialog }) => {
    const h = harness(selected);
    h.actions.runOnSelected(action);
    expect(h.tree.getState().fileAction).toMatchObject(dialog);
  });

  it('asks before deleting the selected entry', () => {
    const h = harness('/w/a/deep');
    h.actions.runOnSelected('delete');
    expect(h.tree.getState().deleteRequest?.node.path).toBe('/w/a/deep');
    expect(h.deps.deletePath).not.toHaveBeenCalled();
  });

  it.each([
    { selected: '/w/a/y.ts', action: 'copy-path', call: 'writeClipboardText', args: ['/w/a/y.ts'] },
    { selected: '/w/a/y.ts', action: 'reveal', call: 'revealPath', args: ['/w/a/y.ts'] },
    { selected: '/w/a', action: 'open-folder', call: 'openFolder', args: ['/w/a'] },
    // What the entry's own menu lacks does nothing: a folder has no Reveal, a file no Open Folder.
    { selected: '/w/a', action: 'reveal', call: 'revealPath', args: null },
    { selected: '/w/b.md', action: 'open-folder', call: 'openFolder', args: null },
  ] as const)('$action on $selected', async ({ selected, action, call, args }) => {
    const h = harness(selected);
    h.actions.runOnSelected(action);
    await vi.waitFor(() => (args ? expect(h.deps[call]).toHaveBeenCalledWith(...args) : undefined));
    if (!args) expect(h.deps[call]).not.toHaveBeenCalled();
  });

  it.each([
    { selected: '/w/b.md', renamed: '/w/b.md', to: 'c.md', after: '/w/c.md' },
    { selected: '/w/a/y.ts', renamed: '/w/a', to: 'lib', after: '/w/lib/y.ts' },
    { selected: '/w/beta.txt', renamed: '/w/b.md', to: 'c.md', after: '/w/beta.txt' },
  ])('renaming $renamed leaves $selected selected as $after', async ({ selected, renamed, to, after }) => {
    const h = harness(selected);
    h.actions.openFileAction('rename', findNode(TREE, renamed)!);
    h.actions.setFileActionValue(to);
    await h.actions.submitFileAction();
    expect(h.deps.renamePath).toHaveBeenCalled();
    expect(h.tree.getState().selectedPath).toBe(after);
  });

  it('finds a node by path without looking outside its folder', () => {
    expect(findNode(TREE, '/w/a/deep/x.ts')?.name).toBe('x.ts');
    expect(findNode(TREE, '/w/ab')).toBeNull();
    expect(findNode(null, '/w')).toBeNull();
  });
});
