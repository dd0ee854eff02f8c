import { describe, expect, it, vi } from 'vitest';
import {
  builtInCommands,
  collectCommands,
  CommandProviderRegistry,
  flattenFiles,
  isMacPlatform,
  paletteEntries,
  shortcutLabel,
  type PaletteCommand,
  type PaletteEntry,
  type WorkbenchActions,
} from '../../app/services/palette';
import { PALETTE_ACTIONS } from '../../app/base/actionTable';
import { runAction } from '../../app/services/actions';
import { treeUiStore } from '../../app/services/treeActions';
import type { FileNode } from '../../app/state/store';

vi.mock('../../app/services/actions', () => ({ runAction: vi.fn() }));

const file = (path: string): FileNode => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  isDir: false,
  children: [],
});
const dir = (path: string, children: FileNode[]): FileNode => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  isDir: true,
  children,
});

function fakeActions(): WorkbenchActions {
  return {
    activeTab: null,
    workspaceRoot: null,
    closeActiveTab: vi.fn(),
    focusCurrentFileSearch: vi.fn(),
    focusPalette: vi.fn(),
    focusWorkspaceSearch: vi.fn(),
    openFilePicker: vi.fn(),
    openFolderPicker: vi.fn(),
    openGitHubSettings: vi.fn(),
    openSettings: vi.fn(),
    saveActiveTab: vi.fn(),
    togglePalette: vi.fn(),
    toggleSidebar: vi.fn(),
  };
}

const command = (id: string, title = id): PaletteCommand => ({ id, title, run: () => {} });

/** Rows as short texts: "file:<path>" or the command id. */
const rows = (entries: PaletteEntry[]) =>
  entries.map((entry) => (entry.kind === 'file' ? `file:${entry.node.path}` : entry.command.id));

const TREE_ENTRY_IDS = [
  'tree.new-file',
  'tree.new-folder',
  'tree.rename',
  'tree.delete',
  'tree.copy-path',
  'tree.reveal',
  'tree.open-folder',
  'tree.find-in-folder',
];

const BUILT_IN_IDS = [
  'workspace.openFolder',
  'workspace.openFile',
  'editor.save',
  'editor.find',
  'workspace.find',
  'ui.commandPalette',
  'ui.settings',
  'github.connect',
  'ui.sidebar',
  'editor.closeTab',
  'format.reopenWithEncoding',
  'format.saveWithEncoding',
  'format.lineEndsLf',
  'format.lineEndsCrlf',
  'format.changeIndentation',
];

// A tree whose folders come before files, like the host's; the "deep" folder
// is collapsed in the page but its files are still listed.
const TREE = dir('/work/proj', [
  dir('/work/proj/deep', [
    dir('/work/proj/deep/er', [file('/work/proj/deep/er/save-notes.md')]),
    file('/work/proj/deep/b.ts'),
  ]),
  file('/work/proj/Grep.txt'),
  file('/work/proj/z.ts'),
]);

const manyFiles = (count: number, name: (i: number) => string) =>
  dir(
    '/r',
    Array.from({ length: count }, (_, i) => file(`/r/${name(i)}`)),
  );

describe('the built-in commands', () => {
  it("are the palette entries of the action list, in its order, with the menu's titles and the entries' words", () => {
    treeUiStore.getState().selectTreeEntry('/work/proj/z.ts');
    const commands = builtInCommands(fakeActions());
    treeUiStore.getState().selectTreeEntry(null);
    expect(commands.map((c) => [c.title, c.keywords])).toEqual(
      PALETTE_ACTIONS.map((a) => [a.title, a.palette!.keywords]),
    );
  });

  it("list the tree entry's context-menu actions only while the tree has a selected entry", () => {
    expect(builtInCommands(fakeActions()).map((c) => c.id)).toEqual(BUILT_IN_IDS);
    treeUiStore.getState().selectTreeEntry('/work/proj/z.ts');
    const withEntry = builtInCommands(fakeActions()).map((c) => c.id);
    treeUiStore.getState().selectTreeEntry(null);
    expect(withEntry).toEqual([...BUILT_IN_IDS, ...TREE_ENTRY_IDS]);
  });

  it('each run their action, as its menu item does', () => {
    const commands = builtInCommands(fakeActions());
    for (const [index, c] of commands.entries()) {
      vi.mocked(runAction).mockClear();
      const actions = fakeActions();
      c.run(actions);
      expect(vi.mocked(runAction).mock.calls, c.id).toEqual([[PALETTE_ACTIONS[index].id]]);
      const called = Object.values(actions).filter((value) => vi.isMockFunction(value) && value.mock.calls.length > 0);
      expect(called, c.id).toEqual([]);
    }
  });
});

describe('flattenFiles', () => {
  it('lists files depth first in the host order, collapsed folders included, folders left out', () => {
    expect(flattenFiles(TREE).map((node) => node.path)).toEqual([
      '/work/proj/deep/er/save-notes.md',
      '/work/proj/deep/b.ts',
      '/work/proj/Grep.txt',
      '/work/proj/z.ts',
    ]);
    expect(flattenFiles(null)).toEqual([]);
  });
});

describe('the palette list', () => {
  const builtIns = collectCommands(fakeActions(), []);

  it.each<[string, string, FileNode | null, string[]]>([
    ['an empty query lists the built-in commands and no files', '', TREE, BUILT_IN_IDS],
    ['blanks count as an empty query', '   ', TREE, BUILT_IN_IDS],
    ['"grep" without a workspace', 'grep', null, ['workspace.find']],
    ['"git" without a workspace', 'git', null, ['github.connect']],
    ['"save" without a workspace', 'save', null, ['editor.save', 'format.saveWithEncoding']],
    ['the query is trimmed and lower-cased', '  SAVE ', null, ['editor.save', 'format.saveWithEncoding']],
    ['a matching file comes before the commands', 'grep', TREE, ['file:/work/proj/Grep.txt', 'workspace.find']],
    [
      'a file matches by its path as well as its name',
      'deep/',
      TREE,
      ['file:/work/proj/deep/er/save-notes.md', 'file:/work/proj/deep/b.ts'],
    ],
    [
      'the root path matches every file',
      '/work/proj',
      TREE,
      [
        'file:/work/proj/deep/er/save-notes.md',
        'file:/work/proj/deep/b.ts',
        'file:/work/proj/Grep.txt',
        'file:/work/proj/z.ts',
      ],
    ],
    // Words are not matched apart: "settings theme" is no substring of the joined text.
    ['no fuzzy matching', 'settings theme', null, []],
    [
      '40 matching files and 3 matching commands show 24 files and the 3 commands',
      'ed',
      manyFiles(40, (i) => `ed-${i}.txt`),
      [...Array.from({ length: 24 }, (_, i) => `file:/r/ed-${i}.txt`), 'editor.save', 'editor.find', 'editor.closeTab'],
    ],
  ])('%s', (_, query, tree, expected) => {
    expect(rows(paletteEntries(query, builtIns, tree))).toEqual(expected);
  });

  it('never shows more than 36 rows', () => {
    const extra = Array.from({ length: 30 }, (_, i) => command(`zq.cmd${i}`));
    const commands = collectCommands(fakeActions(), [() => extra]);
    // 24 files, then commands until the list holds 36 rows.
    const withFiles = rows(
      paletteEntries(
        'zq',
        commands,
        manyFiles(30, (i) => `zq${i}.txt`),
      ),
    );
    expect(withFiles).toHaveLength(36);
    expect(withFiles.slice(24)).toEqual(extra.slice(0, 12).map((c) => c.id));
    // Without a query: the built-ins, then added commands until the list holds 36 rows.
    const empty = rows(paletteEntries('', commands, null));
    expect(empty).toEqual([...BUILT_IN_IDS, ...extra.slice(0, 36 - BUILT_IN_IDS.length).map((c) => c.id)]);
  });
});

describe('the ranking of files', () => {
  const files = (query: string, tree: FileNode) =>
    rows(paletteEntries(query, [], tree)).map((row) => row.slice('file:'.length));

  // Each tree lists the weaker match first, so that the tree's order alone would get it wrong.
  it.each<[string, string, string[], string[]]>([
    [
      'a whole name before a word inside a name',
      'sort',
      ['/p/docs/lru_sort.rst', '/p/lib/sort.c'],
      ['/p/lib/sort.c', '/p/docs/lru_sort.rst'],
    ],
    [
      'a name before a path that merely holds the text',
      'sort',
      ['/p/sort/readme.md', '/p/lib/qsort.h'],
      ['/p/lib/qsort.h', '/p/sort/readme.md'],
    ],
    [
      "a name's start before a word inside it",
      'map',
      ['/p/src/bitmap_util.c', '/p/src/mapper.c'],
      ['/p/src/mapper.c', '/p/src/bitmap_util.c'],
    ],
    [
      'a word inside before a plain substring',
      'map',
      ['/p/src/bitmap.c', '/p/src/tree_map.c'],
      ['/p/src/tree_map.c', '/p/src/bitmap.c'],
    ],
    [
      'a camel-case word counts as a word',
      'sort',
      ['/p/src/resort.ts', '/p/src/quickSort.ts'],
      ['/p/src/quickSort.ts', '/p/src/resort.ts'],
    ],
    [
      'a letter beyond ASCII belongs to the word it stands in',
      'sort',
      ['/p/ésort.c', '/p/é_sort.c'],
      ['/p/é_sort.c', '/p/ésort.c'],
    ],
    [
      'a capital beyond ASCII starts a camel-case word',
      'ähre',
      ['/p/fähre.txt', '/p/großÄhre.txt'],
      ['/p/großÄhre.txt', '/p/fähre.txt'],
    ],
    [
      'a later word start counts when the first match is inside a word',
      'ab',
      ['/p/xab.c', '/p/xab_ab.c'],
      ['/p/xab_ab.c', '/p/xab.c'],
    ],
    [
      'only the last extension is dropped for a whole name',
      'a.test',
      ['/p/a.test.ts.bak', '/p/a.test.ts'],
      ['/p/a.test.ts', '/p/a.test.ts.bak'],
    ],
    ['a dotfile is not a whole name of its extension', 'env', ['/p/.env', '/p/env'], ['/p/env', '/p/.env']],
    [
      "files of one rank keep the tree's order",
      'note',
      ['/p/b/notes.md', '/p/a/notes.md'],
      ['/p/b/notes.md', '/p/a/notes.md'],
    ],
  ])('%s', (_, query, paths, expected) => {
    expect(files(query, dir('/p', paths.map(file)))).toEqual(expected);
  });

  it('finds the best files among more matches than the list shows', () => {
    // 30 files whose path alone matches, then the one whose name does: it is shown, and first.
    const tree = dir('/p', [
      dir(
        '/p/sort',
        Array.from({ length: 30 }, (_, i) => file(`/p/sort/f${i}.txt`)),
      ),
      file('/p/sort.c'),
    ]);
    const shown = files('sort', tree);
    expect(shown).toHaveLength(24);
    expect(shown[0]).toBe('/p/sort.c');
    expect(shown.slice(1)).toEqual(Array.from({ length: 23 }, (_, i) => `/p/sort/f${i}.txt`));
  });
});

describe('command providers', () => {
  it('add their commands after the built-in ones, in registration order, with the current actions', () => {
    const registry = new CommandProviderRegistry();
    const seen: WorkbenchActions[] = [];
    registry.registerCommandProvider((actions) => {
      seen.push(actions);
      return [command('first.one', 'Deploy Site')];
    });
    registry.registerCommandProvider(() => [command('second.one'), command('second.two')]);
    expect(registry.getCommandProviders()).toBe(registry.commandProviders);

    const actions = fakeActions();
    const commands = collectCommands(actions, registry.getCommandProviders());
    expect(commands.map((c) => c.id)).toEqual([...BUILT_IN_IDS, 'first.one', 'second.one', 'second.two']);
    expect(seen).toEqual([actions]);
    expect(rows(paletteEntries('deploy', commands, null))).toEqual(['first.one']);
  });
});

describe('shortcut labels', () => {
  it.each([
    ['Cmd+Shift+O', false, 'Ctrl+Shift+O'],
    ['Cmd+,', false, 'Ctrl+,'],
    ['Cmd+P', true, 'Cmd+P'],
    ['Alt+Cmd+Left', false, 'Alt+Ctrl+Left'],
    // Only the whole word "Cmd" is a modifier.
    ['Shift+Cmdx', false, 'Shift+Cmdx'],
    ['F5', false, 'F5'],
  ])('%s with mac=%s reads %s', (shortcut, mac, expected) => {
    expect(shortcutLabel(shortcut, mac)).toBe(expected);
  });

  it.each([
    ['MacIntel', true],
    ['Linux x86_64', false],
    ['Win32', false],
    ['', false],
  ])('platform %j is macOS: %s', (platform, expected) => {
    expect(isMacPlatform(platform)).toBe(expected);
  });
});
