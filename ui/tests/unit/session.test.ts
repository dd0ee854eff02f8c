import { describe, expect, it, vi } from 'vitest';
import {
  CLOSED_TABS_KEPT,
  createClosedTabs,
  createSession,
  readSessionRecord,
  sessionRecord,
  type SessionRecord,
  type SessionView,
} from '../../app/services/session';
import { createUiStore, isDirty, newTabRecord, type EditorTab } from '../../app/state/store';

function tab(id: string, extra: Partial<EditorTab> = {}): EditorTab {
  return {
    id,
    path: id.startsWith('/') ? id : '',
    name: id.split('/').pop()!,
    language: 'plaintext',
    content: '',
    version: 1,
    savedVersion: 1,
    preview: false,
    ...extra,
  };
}

const view = (line: number, scrollTop = 0): SessionView => ({ line, column: 2, scrollTop, scrollLeft: 0 });

function harness(
  options: { stored?: unknown; files?: Record<string, string>; tabs?: EditorTab[]; active?: string | null } = {},
) {
  const store = createUiStore({
    tabs: options.tabs ?? [],
    workspace: { activeTabId: options.active ?? null, expandedNodes: [], rootPath: '/w' },
  });
  const files = new Map(Object.entries(options.files ?? {}));
  const saved: SessionRecord[] = [];
  const seeded = new Map<string, SessionView>();
  const session = createSession({
    store,
    load: async () => options.stored ?? null,
    save: async (record) => void saved.push(record),
    // As the documents open a file while restoring: behind the tab shown, never in place of a preview.
    openFile: vi.fn(async (path: string, open) => {
      if (!files.has(path)) return false;
      const state = store.getState();
      const before = state.workspace.activeTabId;
      const preview = (open.preview ?? false) && !state.tabs.some((t) => t.preview && !isDirty(t));
      state.openTab(
        newTabRecord({
          path,
          language: path.endsWith('.ts') ? 'typescript' : 'plaintext',
          content: files.get(path)!,
          preview,
        }),
      );
      if (before !== null) store.getState().setActiveTab(before);
      return true;
    }),
    views: async () => new Map([['/w/b.ts', view(40, 600)]]),
    seedViews: async (views) => views.forEach((v, k) => seeded.set(k, v)),
  });
  return { store, session, saved, seeded, state: () => store.getState() };
}

const entry = (path: string, line = 1, extra = {}) => ({
  path,
  preview: false,
  line,
  column: 1,
  scrollTop: 0,
  scrollLeft: 0,
  ...extra,
});

describe('the stored record', () => {
  it('keeps file tabs in order with their views and the active index; untitled documents are left out', () => {
    const tabs = [tab('/w/a.txt'), tab('untitled:1', { name: 'untitled' }), tab('/w/b.ts', { preview: true })];
    expect(sessionRecord(tabs, '/w/b.ts', new Map([['/w/b.ts', view(40, 600)]]))).toEqual({
      version: 1,
      tabs: [entry('/w/a.txt'), { path: '/w/b.ts', preview: true, line: 40, column: 2, scrollTop: 600, scrollLeft: 0 }],
      active: 1,
    });
    expect(sessionRecord(tabs, 'untitled:1', new Map()).active).toBe(-1);
  });

  it.each([
    ['not an object', 'tabs', null],
    ['another version', { version: 2, tabs: [], active: -1 }, null],
    ['no tab list', { version: 1, active: 0 }, null],
  ])('%s reads as no record', (_name, value, expected) => {
    expect(readSessionRecord(value)).toBe(expected);
  });

  it('drops malformed tabs, keeps the active one pointing at the same tab, and clamps the numbers', () => {
    const record = readSessionRecord({
      version: 1,
      active: 2,
      tabs: [
        { path: 'relative/x' },
        7,
        { path: '/w/a.txt', line: -3, column: 'x', scrollTop: 1e400 },
        { path: '/w/b.ts', line: 4.7 },
      ],
    });
    expect(record).toEqual({ version: 1, active: 0, tabs: [entry('/w/a.txt'), entry('/w/b.ts', 4)] });
  });
});

describe('restoring the last session', () => {
  const stored = {
    version: 1,
    active: 2,
    tabs: [entry('/w/a.txt', 3), entry('/w/gone.txt'), entry('/w/b.ts', 40), entry('/w/c.txt')],
  };
  const files = { '/w/a.txt': 'a', '/w/b.ts': 'b', '/w/c.txt': 'c' };

  it('opens the files in order, leaves a gone one out silently, and makes the stored tab active', async () => {
    const h = harness({ stored, files });
    await h.session.restore();
    expect(h.state().tabs.map((t) => [t.id, t.language, t.content, t.preview])).toEqual([
      ['/w/a.txt', 'plaintext', 'a', false],
      ['/w/b.ts', 'typescript', 'b', false],
      ['/w/c.txt', 'plaintext', 'c', false],
    ]);
    expect(h.state().workspace.activeTabId).toBe('/w/b.ts');
    expect(h.seeded.get('/w/a.txt')).toMatchObject({ line: 3 });
  });

  it('when the active tab is gone, the last restored tab is active', async () => {
    const h = harness({ stored: { ...stored, active: 1 }, files });
    await h.session.restore();
    expect(h.state().workspace.activeTabId).toBe('/w/c.txt');
  });

  it('adds to tabs opened before it finished and leaves them active, never replacing their preview', async () => {
    const h = harness({
      stored: { ...stored, tabs: [entry('/w/a.txt', 1, { preview: true }), entry('/w/c.txt')] },
      files,
      tabs: [tab('/w/x.txt', { preview: true }), tab('/w/c.txt')],
      active: '/w/x.txt',
    });
    await h.session.restore();
    expect(h.state().tabs.map((t) => [t.id, t.preview])).toEqual([
      ['/w/x.txt', true],
      ['/w/c.txt', false],
      ['/w/a.txt', false],
    ]);
    expect(h.state().workspace.activeTabId).toBe('/w/x.txt');
  });

  it('does nothing without a record or when the record cannot be loaded', async () => {
    const h = harness({ stored: null, files });
    await h.session.restore();
    expect(h.state().tabs).toEqual([]);
  });

  it('reports a record the host could not load in the banner, and opens nothing', async () => {
    const h = harness({ files });
    const banner: string[] = [];
    const session = createSession({
      store: h.store,
      load: async () => {
        throw 'session.json nests arrays and objects deeper than 1024 levels; it was kept as /c/session-unreadable-1.json';
      },
      save: async () => {},
      openFile: async () => true,
      views: async () => new Map(),
      seedViews: async () => {},
      showBanner: (message) => void banner.push(message),
    });
    await session.restore();
    expect(banner).toEqual([
      "Could not reopen the last session's tabs: session.json nests arrays and objects deeper than 1024 levels; it was kept as /c/session-unreadable-1.json",
    ]);
    expect(h.state().tabs).toEqual([]);
  });

  it("saves the open tabs with the editor's views", async () => {
    const h = harness({ tabs: [tab('/w/a.txt'), tab('/w/b.ts')], active: '/w/b.ts' });
    await h.session.saveNow();
    expect(h.saved).toEqual([
      { version: 1, active: 1, tabs: [entry('/w/a.txt'), { ...entry('/w/b.ts', 40), column: 2, scrollTop: 600 }] },
    ]);
  });
});

describe('reopening closed tabs', () => {
  function closedHarness(
    tabs: EditorTab[],
    views: Record<string, SessionView> = {},
    readable = tabs.map((t) => t.path),
  ) {
    const store = createUiStore({
      tabs,
      workspace: { activeTabId: tabs.at(-1)?.id ?? null, expandedNodes: [], rootPath: '/w' },
    });
    const seeded = new Map<string, SessionView>();
    const openFile = vi.fn(async (path: string) => {
      if (!readable.includes(path)) return false;
      store.getState().openTab(newTabRecord({ path, language: 'plaintext', content: '', preview: false }));
      return true;
    });
    const closed = createClosedTabs({
      store,
      openFile,
      views: async () => new Map(Object.entries(views)),
      seedViews: async (given) => given.forEach((v, k) => seeded.set(k, v)),
    });
    closed.start();
    const names = () => store.getState().tabs.map((t) => t.name);
    return { store, closed, seeded, openFile, names, close: (id: string) => store.getState().closeTab(id) };
  }
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('brings back the last closed file first, in its place, with the caret and scroll it had', async () => {
    const h = closedHarness([tab('/w/a.txt'), tab('/w/b.txt'), tab('/w/c.txt')], {
      '/w/a.txt': view(7, 90),
      '/w/b.txt': view(300, 6000),
    });
    h.close('/w/b.txt');
    h.close('/w/a.txt');
    await settle();
    expect(await h.closed.reopen()).toBe(true);
    expect(h.names()).toEqual(['a.txt', 'c.txt']);
    expect(await h.closed.reopen()).toBe(true);
    expect(h.names()).toEqual(['a.txt', 'b.txt', 'c.txt']);
    expect(h.seeded).toEqual(
      new Map([
        ['/w/a.txt', view(7, 90)],
        ['/w/b.txt', view(300, 6000)],
      ]),
    );
    expect(await h.closed.reopen()).toBe(false);
  });

  it.each<[string, (h: ReturnType<typeof closedHarness>) => void, string[]]>([
    ['an untitled document has no file to reopen', (h) => h.close('untitled:1'), []],
    [
      'a preview replaced by the next one was not closed',
      (h) =>
        h.store
          .getState()
          .openTab(newTabRecord({ path: '/w/other.txt', language: 'plaintext', content: '', preview: true })),
      [],
    ],
    ['a renamed tab was not closed', (h) => h.store.getState().updateRenamedPath('/w/p.txt', '/w/q.txt'), []],
    ['a closed preview is reopened', (h) => h.close('/w/p.txt'), ['/w/p.txt']],
  ])('%s', async (_, act, reopened) => {
    const h = closedHarness([
      tab('/w/a.txt'),
      tab('untitled:1', { name: 'untitled' }),
      tab('/w/p.txt', { preview: true }),
    ]);
    act(h);
    await settle();
    await h.closed.reopen();
    expect(h.openFile.mock.calls.map(([path]) => path)).toEqual(reopened);
  });

  it('skips a closed file that is open again, and fails on one that can no longer be read', async () => {
    const h = closedHarness([tab('/w/a.txt'), tab('/w/gone.txt'), tab('/w/b.txt')], {}, ['/w/a.txt', '/w/b.txt']);
    h.close('/w/a.txt');
    h.close('/w/gone.txt');
    h.close('/w/b.txt');
    await settle();
    h.store.getState().openTab(newTabRecord({ path: '/w/b.txt', language: 'plaintext', content: '', preview: false }));
    // b.txt is open already: the one closed before it is tried, and cannot be read.
    expect(await h.closed.reopen()).toBe(false);
    expect(h.openFile.mock.calls.map(([path]) => path)).toEqual(['/w/gone.txt']);
    // That one is not tried again; the next press reopens a.txt.
    expect(await h.closed.reopen()).toBe(true);
    expect(h.names()).toEqual(['a.txt', 'b.txt']);
  });

  it(`keeps the last ${CLOSED_TABS_KEPT} closed tabs`, async () => {
    const many = Array.from({ length: CLOSED_TABS_KEPT + 5 }, (_, i) => tab(`/w/${i}.txt`));
    const h = closedHarness(many);
    for (const t of many) h.close(t.id);
    await settle();
    let reopened = 0;
    while (await h.closed.reopen()) reopened += 1;
    expect(reopened).toBe(CLOSED_TABS_KEPT);
    // The five closed first are the ones forgotten.
    expect(new Set(h.names())).toEqual(new Set(many.slice(5).map((t) => t.name)));
  });
});
