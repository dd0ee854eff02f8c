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
} from '../../app/palette';
import { PALETTE_ACTIONS } from '../../app/actionTable';
import { runAction } from '../../app/actions';
import type { FileNode } from '../../app/store';

vi.mock('../../app/actions', () => ({ runAction: vi.fn() }));

const file = (path: string): FileNode => ({ name: path.slice(path.lastIndexOf('/') + 1), path, isDir: false, children: [] });
const dir = (path: string, children: FileNode[]): FileNode => ({ name: path.slice(path.lastIndexOf('/') + 1), path, isDir: true, children });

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
const rows = (entries: PaletteEntry[]) => entries.map((entry) => (entry.kind === 'file' ? `file:${entry.node.path}` : entry.command.id));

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
  dir('/work/proj/deep', [dir('/work/proj/deep/er', [file('/work/proj/deep/er/save-notes.md')]), file('/work/proj/deep/b.ts')]),
  file('/work/proj/Grep.txt'),
  file('/work/proj/z.ts'),
]);

const manyFiles = (count: number, name: (i: number) => string) =>
  dir('/r', Array.from({ length: count }, (_, i) => file(`/r/${name(i)}`)));

describe('the built-in commands', () => {
  it('are the palette entries of the action list, in its order, with the menu\'s titles and the entries\' words', () => {
    const commands = builtInCommands(fakeActions());
    expect(commands.map((c) => c.id)).toEqual(BUILT_IN_IDS);
    expect(commands.map((c) => [c.title, c.keywords])).toEqual(PALETTE_ACTIONS.map((a) => [a.title, a.palette!.keywords]));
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
    ['a file matches by its path as well as its name', 'deep/', TREE, ['file:/work/proj/deep/er/save-notes.md', 'file:/work/proj/deep/b.ts']],
    [
      'the root path matches every file',
      '/work/proj',
      TREE,
      ['file:/work/proj/deep/er/save-notes.md', 'file:/work/proj/deep/b.ts', 'file:/work/proj/Grep.txt', 'file:/work/proj/z.ts'],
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
    const withFiles = rows(paletteEntries('zq', commands, manyFiles(30, (i) => `zq${i}.txt`)));
    expect(withFiles).toHaveLength(36);
    expect(withFiles.slice(24)).toEqual(extra.slice(0, 12).map((c) => c.id));
    // Without a query: the built-ins, then added commands until the list holds 36 rows.
    const empty = rows(paletteEntries('', commands, null));
    expect(empty).toEqual([...BUILT_IN_IDS, ...extra.slice(0, 36 - BUILT_IN_IDS.length).map((c) => c.id)]);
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
