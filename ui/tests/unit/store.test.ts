import { describe, expect, it } from 'vitest';
import { createUiStore, isDirty, type EditorTab, type UiState } from '../../app/state/store';

/** A tab's record with whether it is dirty, for comparing against expectations. */
const withDirty = (tab: EditorTab) => ({ ...tab, dirty: isDirty(tab) });

function tab(id: string, extra: Partial<EditorTab> = {}): EditorTab {
  return {
    id,
    path: id,
    name: id.split('/').pop()!,
    language: 'plaintext',
    content: '',
    version: 1,
    savedVersion: 1,
    preview: false,
    ...extra,
  };
}

function storeWith(tabs: EditorTab[], activeTabId: string | null, extra: Partial<UiState> = {}) {
  return createUiStore({ tabs, workspace: { activeTabId, expandedNodes: [], rootPath: null }, ...extra });
}

const ids = (state: UiState) => state.tabs.map((t) => t.id);

describe('openTab', () => {
  it.each([
    { name: 'clean preview is replaced in place', tabs: [tab('A', { preview: true }), tab('B')], expected: ['X', 'B'] },
    {
      name: 'dirty preview is kept',
      tabs: [tab('A', { preview: true, savedVersion: 0 }), tab('B')],
      expected: ['A', 'B', 'X'],
    },
    {
      name: 'first of two clean previews is replaced',
      tabs: [tab('A'), tab('P1', { preview: true }), tab('P2', { preview: true })],
      expected: ['A', 'X', 'P2'],
    },
    { name: 'no preview: appended', tabs: [tab('A'), tab('B')], expected: ['A', 'B', 'X'] },
  ])('preview open: $name', ({ tabs, expected }) => {
    const store = storeWith(tabs, 'B');
    store.getState().openTab(tab('X', { preview: true }));
    expect(ids(store.getState())).toEqual(expected);
    expect(store.getState().workspace.activeTabId).toBe('X');
  });

  it('a permanent open never replaces a preview', () => {
    const store = storeWith([tab('A', { preview: true })], 'A');
    store.getState().openTab(tab('X', { preview: false }));
    expect(ids(store.getState())).toEqual(['A', 'X']);
  });

  it('an id already open only activates it, keeping its record', () => {
    const existing = tab('A', { preview: true, content: 'old' });
    const store = storeWith([existing, tab('B')], 'B');
    store.getState().openTab(tab('A', { preview: false, content: 'new' }));
    expect(store.getState().tabs[0]).toBe(existing);
    expect(store.getState().workspace.activeTabId).toBe('A');
  });

  it.each([
    { name: 'at its saved version: clean', extra: { version: 3, savedVersion: 3 }, dirty: false },
    { name: 'away from its saved version (a recovered draft): dirty', extra: { savedVersion: 0 }, dirty: true },
  ])('stores the record $name', ({ extra, dirty }) => {
    const store = storeWith([], null);
    store.getState().openTab(tab('X', extra));
    expect(isDirty(store.getState().tabs[0])).toBe(dirty);
  });
});

describe('closeTab', () => {
  it.each([
    { name: 'active middle tab: the last tab becomes active', close: 'B', active: 'B', tabs: ['A', 'C'], next: 'C' },
    { name: 'active last tab: the new last becomes active', close: 'C', active: 'C', tabs: ['A', 'B'], next: 'B' },
    { name: 'inactive tab: active unchanged', close: 'A', active: 'B', tabs: ['B', 'C'], next: 'B' },
    { name: 'unknown id: nothing changes', close: 'Z', active: 'B', tabs: ['A', 'B', 'C'], next: 'B' },
  ])('$name', ({ close, active, tabs, next }) => {
    const store = storeWith([tab('A'), tab('B'), tab('C')], active);
    store.getState().closeTab(close);
    expect(ids(store.getState())).toEqual(tabs);
    expect(store.getState().workspace.activeTabId).toBe(next);
  });

  it('closing the only tab leaves no active tab', () => {
    const store = storeWith([tab('A')], 'A');
    store.getState().closeTab('A');
    expect(store.getState().tabs).toEqual([]);
    expect(store.getState().workspace.activeTabId).toBeNull();
  });
});

describe('markTabSaved', () => {
  it('without a patch: clean, permanent, the version saved; workspace untouched', () => {
    const store = storeWith([tab('A', { version: 4, preview: true }), tab('B')], 'B');
    const workspace = store.getState().workspace;
    store.getState().markTabSaved('A', 4);
    const saved = store.getState().tabs[0];
    expect(withDirty(saved)).toMatchObject({ dirty: false, preview: false, savedVersion: 4 });
    expect(store.getState().workspace).toBe(workspace);
  });

  it('an older version saved than the tab is at (edits made during the write) leaves it dirty', () => {
    const store = storeWith([tab('A', { version: 5, preview: true })], 'A');
    store.getState().markTabSaved('A', 4);
    expect(withDirty(store.getState().tabs[0])).toMatchObject({ dirty: true, preview: false, savedVersion: 4 });
  });

  it('with a patch: renamed and made active even when it was not', () => {
    const store = storeWith(
      [tab('untitled:1', { path: '', name: 'untitled', content: 'x', savedVersion: 0 }), tab('B')],
      'B',
    );
    store
      .getState()
      .markTabSaved('untitled:1', 1, { id: '/w/a.ts', path: '/w/a.ts', name: 'a.ts', language: 'typescript' });
    expect(withDirty(store.getState().tabs[0])).toMatchObject({
      id: '/w/a.ts',
      path: '/w/a.ts',
      name: 'a.ts',
      language: 'typescript',
      dirty: false,
    });
    expect(store.getState().workspace.activeTabId).toBe('/w/a.ts');
  });
});

describe('updateTabVersion', () => {
  it('recomputes dirty, and an edited preview stays kept after undoing back to the saved version', () => {
    const store = storeWith([tab('A', { content: 'a', preview: true })], 'A');
    store.getState().updateTabVersion('A', 2);
    expect(withDirty(store.getState().tabs[0])).toMatchObject({ dirty: true, preview: false });
    store.getState().updateTabVersion('A', 1);
    expect(withDirty(store.getState().tabs[0])).toMatchObject({ dirty: false, preview: false });
    store.getState().openTab(tab('X', { preview: true }));
    expect(ids(store.getState())).toEqual(['A', 'X']);
  });

  it('keepTab turns a preview into a kept tab and leaves kept tabs as they are', () => {
    const kept = tab('B');
    const store = storeWith([tab('A', { preview: true }), kept], 'A');
    store.getState().keepTab('A');
    store.getState().keepTab('B');
    expect(store.getState().tabs.map((t) => t.preview)).toEqual([false, false]);
    expect(store.getState().tabs[1]).toBe(kept);
  });

  it('keeps every untouched record and the list when nothing changed', () => {
    const a = tab('A', { content: 'a' });
    const b = tab('B');
    const store = storeWith([a, b], 'A');
    const before = store.getState().tabs;
    store.getState().updateTabVersion('A', 1);
    expect(store.getState().tabs).toBe(before);
    store.getState().updateTabVersion('A', 3);
    expect(store.getState().tabs[0]).not.toBe(a);
    expect(store.getState().tabs[1]).toBe(b);
  });
});

describe('updateRenamedPath', () => {
  const fixture = () =>
    storeWith(
      [
        tab('/w/src/a.ts', { language: 'typescript' }),
        tab('/w/src2/b.ts'),
        tab('/w/src'),
        tab('untitled:5', { path: '' }),
      ],
      '/w/src/a.ts',
      {
        workspace: {
          activeTabId: '/w/src/a.ts',
          expandedNodes: ['/w', '/w/src/util', '/w/src2', '/w/src'],
          rootPath: '/w',
        },
      },
    );

  it('moves tabs inside a renamed folder, and only those', () => {
    const store = fixture();
    const untouched = store.getState().tabs[1];
    store.getState().updateRenamedPath('/w/src', '/w/lib');
    const state = store.getState();
    expect(state.tabs.map((t) => [t.id, t.path, t.name])).toEqual([
      ['/w/lib/a.ts', '/w/lib/a.ts', 'a.ts'],
      ['/w/src2/b.ts', '/w/src2/b.ts', 'b.ts'],
      ['/w/lib', '/w/lib', 'lib'],
      ['untitled:5', '', 'untitled:5'],
    ]);
    expect(state.tabs[0].language).toBe('typescript');
    expect(state.tabs[1]).toBe(untouched);
    expect(state.workspace.activeTabId).toBe('/w/lib/a.ts');
    expect(state.workspace.expandedNodes).toEqual(['/w', '/w/lib/util', '/w/src2', '/w/lib']);
  });

  it('gives a renamed file the new language', () => {
    const store = fixture();
    store.getState().updateRenamedPath('/w/src/a.ts', '/w/src/a.js', 'javascript');
    expect(store.getState().tabs[0]).toMatchObject({ id: '/w/src/a.js', name: 'a.js', language: 'javascript' });
  });

  it('keeps an id that differs from the path while moving the path', () => {
    const store = storeWith([tab('custom', { path: '/w/src/x.ts' })], 'custom');
    store.getState().updateRenamedPath('/w/src', '/w/lib');
    expect(store.getState().tabs[0]).toMatchObject({ id: 'custom', path: '/w/lib/x.ts', name: 'x.ts' });
  });

  it('a document with a new model takes its version: clean there unless it was dirty', () => {
    const store = storeWith(
      [
        tab('/w/src/clean', { version: 7, savedVersion: 7 }),
        tab('/w/src/dirty', { version: 9, savedVersion: 4 }),
        tab('/w/src/none', { version: 1 }),
      ],
      '/w/src/clean',
    );
    store.getState().updateRenamedPath(
      '/w/src',
      '/w/lib',
      undefined,
      new Map([
        ['/w/src/clean', 1],
        ['/w/src/dirty', 1],
      ]),
    );
    expect(
      store
        .getState()
        .tabs.map(withDirty)
        .map(({ id, version, savedVersion, dirty }) => ({ id, version, savedVersion, dirty })),
    ).toEqual([
      { id: '/w/lib/clean', version: 1, savedVersion: 1, dirty: false },
      { id: '/w/lib/dirty', version: 1, savedVersion: 0, dirty: true },
      { id: '/w/lib/none', version: 1, savedVersion: 1, dirty: false },
    ]);
  });
});

describe('workspace actions', () => {
  it('toggleNode appends, and removes every occurrence', () => {
    const store = storeWith([], null, {
      workspace: { activeTabId: null, expandedNodes: ['/a', '/b', '/a'], rootPath: null },
    });
    store.getState().toggleNode('/a');
    expect(store.getState().workspace.expandedNodes).toEqual(['/b']);
    store.getState().toggleNode('/a');
    expect(store.getState().workspace.expandedNodes).toEqual(['/b', '/a']);
  });

  it.each([
    { root: '/w', given: undefined, expected: ['/w'] },
    { root: '/w', given: ['/w', '/w/a'], expected: ['/w', '/w/a'] },
    { root: null, given: undefined, expected: [] },
  ])('updateWorkspaceState($root, $given) expands $expected and keeps the active tab', ({ root, given, expected }) => {
    const store = storeWith([tab('A')], 'A');
    store.getState().updateWorkspaceState(root, given);
    expect(store.getState().workspace).toEqual({ activeTabId: 'A', rootPath: root, expandedNodes: expected });
  });

  it('setPaletteOpen takes a value or a function of the current value', () => {
    const store = storeWith([], null);
    store.getState().setPaletteOpen((open) => !open);
    expect(store.getState().isPaletteOpen).toBe(true);
    store.getState().setPaletteOpen(false);
    expect(store.getState().isPaletteOpen).toBe(false);
  });
});
