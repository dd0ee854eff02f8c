import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDocuments, isNotFoundError, untitledName, type DocumentDeps } from '../../app/services/documents';
import type { DocumentModels, EditorHandle } from '../../app/state/editorBridge';
import { HostError, type DocumentText } from '../../app/base/hostClient';
import { createPageStore } from '../../app/state/pageState';
import { createUiStore, isDirty, type EditorTab } from '../../app/state/store';
import { defaultSettings } from '../../app/base/settingsModel';

/** A tab's record with whether it is dirty, for comparing against expectations. */
const withDirty = (tab: EditorTab) => ({ ...tab, dirty: isDirty(tab) });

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

/**
 * The editor's model of one document: each edit gets a new version, and undo
 * goes back to the text and version before the last edit, as the component's
 * alternative version id does.
 */
class FakeModel {
  private static versions = 1;
  private history: Array<{ text: string; version: number }>;
  private at = 0;
  constructor(text: string) {
    this.history = [{ text, version: 1 }];
  }
  get text() {
    return this.history[this.at].text;
  }
  get version() {
    return this.history[this.at].version;
  }
  edit(text: string) {
    this.history = this.history.slice(0, this.at + 1);
    this.history.push({ text, version: ++FakeModel.versions });
    this.at += 1;
  }
  undo() {
    if (this.at > 0) this.at -= 1;
  }
}

/** A manually settled promise, for a write that is still under way. */
function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

function harness(
  options: {
    tabs?: EditorTab[];
    active?: string | null;
    root?: string | null;
    recent?: string[];
    files?: Record<string, string>;
    editorLoaded?: boolean;
  } = {},
) {
  const store = createUiStore({
    tabs: options.tabs ?? [],
    workspace: { activeTabId: options.active ?? null, expandedNodes: [], rootPath: options.root ?? null },
    settings: { ...defaultSettings(), recentFiles: options.recent ?? [] },
  });
  const page = createPageStore();
  const files = new Map(Object.entries(options.files ?? {}));
  // The editor shows the tab the test typed into last; its models are made when a tab is first typed into.
  const editor = { shownTabId: null as string | null };
  const models = new Map<string, FakeModel>();
  const documentModels: DocumentModels = {
    textOf: (identity) => models.get(identity)?.text ?? null,
    // Whole, so that a save is seen with the text as one string.
    markOf: () => null,
    piecesOf: () => null,
    versionOf: (identity) => models.get(identity)?.version ?? null,
    setText: () => null,
    // A new model with the text and no undo history.
    rename: vi.fn((from: string, to: string) => {
      const model = models.get(from);
      models.delete(from);
      if (!model) return null;
      models.set(to, new FakeModel(model.text));
      return models.get(to)!.version;
    }),
    incomingText: () => {
      const incoming = {
        text: '',
        receive: (part: string, first: boolean) => {
          incoming.text = first ? part : incoming.text + part;
        },
        get length() {
          return incoming.text.length;
        },
        get head() {
          return incoming.text;
        },
      };
      return incoming;
    },
    adopt: vi.fn((identity, incoming) => {
      if (models.has(identity)) return false;
      models.set(identity, new FakeModel((incoming as unknown as { text: string }).text));
      return true;
    }),
  };
  const handle: EditorHandle = {
    shownTabId: () => editor.shownTabId,
    runAction: () => {},
    revealPosition: () => {},
    replaceSelection: () => {},
    focus: () => {},
  };
  const deps: DocumentDeps = {
    store,
    page,
    readTextFile: vi.fn(async (path: string) => {
      if (!files.has(path)) throw new HostError('No such file or directory (os error 2)', 'not_found');
      return files.get(path)!;
    }),
    // The text in two parts, after a false start that the reader must drop.
    readTextFileInParts: vi.fn(async (path: string, receive: (part: string, first: boolean) => void) => {
      if (!files.has(path)) throw new HostError('No such file or directory (os error 2)', 'not_found');
      const text = files.get(path)!;
      receive('dropped', true);
      receive(text.slice(0, 2), true);
      receive(text.slice(2), false);
    }),
    writeFile: vi.fn(async (path: string, content: DocumentText) => {
      files.set(path, typeof content === 'string' ? content : content.join(''));
    }),
    openDialog: vi.fn(async () => null),
    saveDialog: vi.fn(async () => null),
    requestWindowClose: vi.fn(async () => {}),
    editor: () => (editor.shownTabId === null ? null : handle),
    models: () => (options.editorLoaded === false ? null : documentModels),
    detectLanguage: (path) => (path.endsWith('.ts') ? 'typescript' : 'plaintext'),
    languagesReady: async () => {},
    refreshWorkspace: vi.fn(async () => {}),
    now: () => 1000,
    peekFile: async (path: string) => ({
      identity: files.has(path) ? `v:${files.get(path)}` : '',
      text: files.get(path) ?? '',
    }),
    adoptIdentity: vi.fn(),
  };
  const docs = createDocuments(deps);
  return { store, page, files, editor, models, deps, docs, state: () => store.getState() };
}

function modelOf(h: ReturnType<typeof harness>, tabId: string): FakeModel {
  const open = h.state().tabs.find((t) => t.id === tabId)!;
  const identity = open.path || open.id;
  if (!h.models.has(identity)) h.models.set(identity, new FakeModel(open.content ?? ''));
  return h.models.get(identity)!;
}

/** The editor shows `tabId` with `text`, as after the user typed it. */
function type(h: ReturnType<typeof harness>, tabId: string, text: string) {
  h.editor.shownTabId = tabId;
  const model = modelOf(h, tabId);
  model.edit(text);
  h.docs.scheduleContentUpdate(tabId, model.version);
}

/** The user undid the last edit of `tabId`. */
function undo(h: ReturnType<typeof harness>, tabId: string) {
  const model = modelOf(h, tabId);
  model.undo();
  h.docs.scheduleContentUpdate(tabId, model.version);
}

/** The text the editor holds for a tab. */
const textIn = (h: ReturnType<typeof harness>, tabId: string) => modelOf(h, tabId).text;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('pure rules', () => {
  // By the host's code alone: words of a text ("not found" in a refused command's) prove nothing.
  it.each([
    ['a missing file', new HostError('No such file or directory (os error 2)', 'not_found'), true],
    ['a command the host does not know', new HostError('command `read_text_file` not found'), false],
    ['the text of a missing file without its code', 'No such file or directory (os error 2)', false],
    ['a refused read', new HostError('Permission denied (os error 13)'), false],
    ['no host', new Error('The desktop runtime is not available.'), false],
  ])('isNotFoundError of %s (%s) is %s', (_name, error, expected) => {
    expect(isNotFoundError(error)).toBe(expected);
  });

  it.each([
    [0, 'untitled'],
    [1, 'untitled 2'],
    [4, 'untitled 5'],
  ])('with %i untitled tabs open the next is %j', (open, name) => {
    expect(untitledName(open)).toBe(name);
  });
});

describe('openFile', () => {
  // Before the editor is loaded the tab holds the text until a model takes it; after, the text
  // goes to a model part by part as it is read, and the tab never holds it.
  it.each([
    { editorLoaded: false, content: 'text', modelText: undefined },
    { editorLoaded: true, content: null, modelText: 'text' },
  ])(
    'opens a preview tab, clears the banner and moves the path to the front of the recents (editor loaded: $editorLoaded)',
    async ({ editorLoaded, content, modelText }) => {
      const h = harness({ files: { '/w/a.ts': 'text' }, recent: ['/w/b', '/w/a.ts'], editorLoaded });
      h.page.setState({ bannerMessage: 'old' });
      await h.docs.openFile('/w/a.ts');
      expect(h.state().tabs[0]).toMatchObject({
        id: '/w/a.ts',
        name: 'a.ts',
        language: 'typescript',
        content,
        version: 1,
        savedVersion: 1,
        preview: true,
      });
      expect(h.models.get('/w/a.ts')?.text).toBe(modelText);
      expect(h.page.getState().bannerMessage).toBeNull();
      expect(h.state().settings.recentFiles).toEqual(['/w/a.ts', '/w/b']);
    },
  );

  // The second click of a double click on a large file comes while the first click's read is on
  // its way: one read, one tab, and that tab kept, so that a click on the next file (a preview)
  // cannot take its place before the second click's answer.
  it('a second opening of a path still being read waits for that read, and a kept one keeps the tab', async () => {
    const h = harness({ files: { '/w/a': 'first', '/w/b': 'bee' } });
    const slow = deferred();
    vi.mocked(h.deps.readTextFileInParts).mockImplementationOnce(async (_path, receive) => {
      await slow.promise;
      receive('first', true);
    });
    const first = h.docs.openFile('/w/a');
    const second = h.docs.openFile('/w/a', { preview: false });
    slow.resolve();
    expect(await first).toBe(true);
    expect(await second).toBe(true);
    expect(h.deps.readTextFileInParts).toHaveBeenCalledTimes(1);
    expect(h.state().tabs.map((t) => [t.id, t.preview])).toEqual([['/w/a', false]]);
    expect(h.models.get('/w/a')?.text).toBe('first');
    await h.docs.openFile('/w/b');
    expect(h.state().tabs.map((t) => [t.id, t.preview])).toEqual([
      ['/w/a', false],
      ['/w/b', true],
    ]);
  });

  it('drops the oldest recent file beyond twelve', async () => {
    const recent = Array.from({ length: 12 }, (_, i) => `/r/${i}`);
    const h = harness({ files: { '/w/new': '' }, recent });
    await h.docs.openFile('/w/new');
    expect(h.state().settings.recentFiles).toEqual(['/w/new', ...recent.slice(0, 11)]);
  });

  it('an open path only activates its tab, even when asked for a permanent tab', async () => {
    const h = harness({ tabs: [tab('/w/a', { preview: true }), tab('/w/b')], active: '/w/b' });
    await h.docs.openFile('/w/a', { preview: false });
    expect(h.deps.readTextFile).not.toHaveBeenCalled();
    expect(h.state().workspace.activeTabId).toBe('/w/a');
    expect(h.state().tabs[0].preview).toBe(true);
  });

  it.each([
    { name: 'missing recent file is dropped silently', recent: ['/w/gone'], banner: null, recentAfter: [] },
    {
      name: 'missing file not in the recents is reported',
      recent: [],
      banner: 'gone: No such file or directory (os error 2)',
      recentAfter: [],
    },
    {
      name: 'missing recent file named from outside the page is reported',
      recent: ['/w/gone'],
      reportMissing: true,
      banner: 'gone: No such file or directory (os error 2)',
      recentAfter: ['/w/gone'],
    },
  ])('$name', async ({ recent, reportMissing, banner, recentAfter }) => {
    const h = harness({ recent });
    await h.docs.openFile('/w/gone', { reportMissing });
    expect(h.page.getState().bannerMessage).toBe(banner);
    expect(h.state().settings.recentFiles).toEqual(recentAfter);
    expect(h.state().tabs).toEqual([]);
  });

  it('a recent file that cannot be read for another reason keeps its place and shows the error', async () => {
    const h = harness({ recent: ['/w/secret'] });
    vi.mocked(h.deps.readTextFileInParts).mockRejectedValueOnce('Permission denied (os error 13)');
    await h.docs.openFile('/w/secret');
    expect(h.page.getState().bannerMessage).toBe('secret: Permission denied (os error 13)');
    expect(h.state().settings.recentFiles).toEqual(['/w/secret']);
  });
});

describe('newUntitledTab', () => {
  it('names by count, not by reservation, and never reuses an id', () => {
    const h = harness();
    h.docs.newUntitledTab();
    h.docs.newUntitledTab();
    expect(h.state().tabs.map((t) => [t.id, t.name, t.language, t.preview])).toEqual([
      ['untitled:1000', 'untitled', 'plaintext', false],
      ['untitled:1001', 'untitled 2', 'plaintext', false],
    ]);
    h.state().closeTab('untitled:1000');
    h.docs.newUntitledTab();
    expect(h.state().tabs.map((t) => t.name)).toEqual(['untitled 2', 'untitled 2']);
  });
});

describe('content flow and autosave', () => {
  it('reaches the store 120 ms after the last change of a burst', () => {
    const h = harness({ tabs: [tab('/w/a', { content: 'a' })], active: '/w/a' });
    const before = h.state().tabs;
    type(h, '/w/a', 'ab');
    vi.advanceTimersByTime(100);
    type(h, '/w/a', 'abc');
    vi.advanceTimersByTime(119);
    expect(h.state().tabs).toBe(before);
    vi.advanceTimersByTime(1);
    expect(withDirty(h.state().tabs[0])).toMatchObject({ version: modelOf(h, '/w/a').version, dirty: true });
    // The store never holds the typed text.
    expect(h.state().tabs[0].content).toBe('a');
  });

  it("an edit of another document within the pause keeps the first one's", () => {
    const h = harness({ tabs: [tab('/w/a', { content: 'a' }), tab('/w/b', { content: 'b' })], active: '/w/a' });
    type(h, '/w/a', 'a!');
    // The editor reports the other document's edit (a reload from disk) at once.
    const other = modelOf(h, '/w/b');
    other.edit('b from disk');
    h.docs.scheduleContentUpdate('/w/b', other.version);
    vi.advanceTimersByTime(200);
    expect(h.state().tabs.map((t) => isDirty(t))).toEqual([true, true]);
  });

  it('autosaves the active file 450 ms after the store sees the text, and never an untitled one', async () => {
    const h = harness({
      tabs: [tab('/w/a', { content: 'a', preview: true }), tab('untitled:1')],
      active: '/w/a',
    });
    h.state().setSettings({ ...h.state().settings, autosave: true });
    const stop = h.docs.startAutosave();
    type(h, '/w/a', 'ab');
    await vi.advanceTimersByTimeAsync(120 + 449);
    expect(h.deps.writeFile).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(h.deps.writeFile).toHaveBeenCalledWith('/w/a', 'ab');
    expect(withDirty(h.state().tabs[0])).toMatchObject({
      dirty: false,
      preview: false,
      savedVersion: modelOf(h, '/w/a').version,
    });
    expect(h.state().settings.recentFiles).toEqual([]);

    h.state().setActiveTab('untitled:1');
    type(h, 'untitled:1', 'draft');
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.deps.writeFile).toHaveBeenCalledTimes(1);
    stop();
  });

  it('a tab left dirty is not autosaved while another is active', async () => {
    const h = harness({ tabs: [tab('/w/a', { content: 'x', savedVersion: 0 }), tab('/w/b')], active: '/w/b' });
    h.state().setSettings({ ...h.state().settings, autosave: true });
    const stop = h.docs.startAutosave();
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.deps.writeFile).not.toHaveBeenCalled();
    h.state().setActiveTab('/w/a');
    await vi.advanceTimersByTimeAsync(450);
    expect(h.deps.writeFile).toHaveBeenCalledWith('/w/a', 'x');
    stop();
  });
});

describe('saveTab', () => {
  it.each([
    {
      name: 'a file, in its own folder even inside another workspace',
      id: '/elsewhere/a.txt',
      root: '/w',
      expected: '/elsewhere/a.txt',
    },
    { name: 'a file without a workspace', id: '/elsewhere/a.txt', root: null, expected: '/elsewhere/a.txt' },
    { name: 'an untitled document, in the workspace', id: 'untitled:1', root: '/w', expected: '/w/untitled' },
    { name: 'an untitled document without a workspace', id: 'untitled:1', root: null, expected: 'untitled' },
  ])('Save As starts with $name', async ({ id, root, expected }) => {
    const h = harness({ tabs: [tab(id, id.startsWith('/') ? {} : { name: 'untitled' })], active: id, root });
    await h.docs.saveTab(h.state().tabs[0], true);
    expect(h.deps.saveDialog).toHaveBeenCalledWith({ title: 'Save File', defaultPath: expected });
  });

  it('saves the editor text under a new path and the tab takes that identity', async () => {
    const h = harness({ tabs: [tab('untitled:1', { name: 'untitled' })], active: 'untitled:1' });
    type(h, 'untitled:1', 'hello');
    vi.mocked(h.deps.saveDialog).mockResolvedValueOnce('/w/hello.ts');
    expect(await h.docs.saveTab(h.state().tabs[0])).toBe('/w/hello.ts');
    expect(h.files.get('/w/hello.ts')).toBe('hello');
    expect(withDirty(h.state().tabs[0])).toMatchObject({
      id: '/w/hello.ts',
      name: 'hello.ts',
      language: 'typescript',
      dirty: false,
    });
    expect(h.state().workspace.activeTabId).toBe('/w/hello.ts');
    expect(h.state().settings.recentFiles).toEqual(['/w/hello.ts']);
    expect(h.deps.refreshWorkspace).toHaveBeenCalled();
  });

  it('a failed write is reported in the banner and the tab stays dirty', async () => {
    const h = harness({ tabs: [tab('/w/a', { content: 'x', savedVersion: 0 })], active: '/w/a' });
    vi.mocked(h.deps.writeFile).mockRejectedValueOnce('No space left on device (os error 28)');
    expect(await h.docs.saveTab(h.state().tabs[0])).toBeNull();
    expect(h.page.getState().bannerMessage).toBe('Could not save a: No space left on device (os error 28)');
    expect(withDirty(h.state().tabs[0])).toMatchObject({ id: '/w/a', dirty: true });
    expect(h.state().settings.recentFiles).toEqual([]);
    expect(h.deps.refreshWorkspace).not.toHaveBeenCalled();
  });

  it('Save As onto a clean open tab closes that tab first; onto a dirty one it refuses', async () => {
    const clean = harness({ tabs: [tab('/w/a', { content: 'A' }), tab('/w/b')], active: '/w/a' });
    vi.mocked(clean.deps.saveDialog).mockResolvedValueOnce('/w/b');
    expect(await clean.docs.saveTab(clean.state().tabs[0], true)).toBe('/w/b');
    expect(clean.state().tabs.map((t) => t.id)).toEqual(['/w/b']);
    expect(clean.files.get('/w/b')).toBe('A');

    const dirty = harness({
      tabs: [tab('/w/a', { content: 'A' }), tab('/w/b', { content: 'B*', savedVersion: 0 })],
      active: '/w/a',
    });
    vi.mocked(dirty.deps.saveDialog).mockResolvedValueOnce('/w/b');
    expect(await dirty.docs.saveTab(dirty.state().tabs[0], true)).toBeNull();
    expect(dirty.deps.writeFile).not.toHaveBeenCalled();
    expect(dirty.state().tabs.map((t) => t.id)).toEqual(['/w/a', '/w/b']);
    expect(dirty.page.getState().bannerMessage).toBe(
      'Could not save a: /w/b is open in another tab with unsaved changes.',
    );
  });

  it('edits made while the write is under way leave the tab dirty', async () => {
    const h = harness({ tabs: [tab('/w/a', { content: 'a' })], active: '/w/a' });
    type(h, '/w/a', 'ab');
    const write = deferred();
    vi.mocked(h.deps.writeFile).mockReturnValueOnce(write.promise);
    const saving = h.docs.saveTab(h.state().tabs[0]);
    await vi.advanceTimersByTimeAsync(0);
    type(h, '/w/a', 'abc');
    await vi.advanceTimersByTimeAsync(200);
    expect(h.deps.writeFile).toHaveBeenCalledWith('/w/a', 'ab');
    write.resolve();
    await saving;
    expect(isDirty(h.state().tabs[0])).toBe(true);
    // Undoing the edit made meanwhile comes back to the text written.
    undo(h, '/w/a');
    await vi.advanceTimersByTimeAsync(200);
    expect(isDirty(h.state().tabs[0])).toBe(false);
  });

  it('edits made during a Save As follow the tab to its new id', async () => {
    const h = harness({ tabs: [tab('untitled:1', { name: 'untitled' })], active: 'untitled:1' });
    type(h, 'untitled:1', 'one');
    vi.mocked(h.deps.saveDialog).mockResolvedValueOnce('/w/one.txt');
    const write = deferred();
    vi.mocked(h.deps.writeFile).mockReturnValueOnce(write.promise);
    const saving = h.docs.saveTab(h.state().tabs[0]);
    await vi.advanceTimersByTimeAsync(0);
    type(h, 'untitled:1', 'one two');
    write.resolve();
    await saving;
    await vi.advanceTimersByTimeAsync(200);
    expect(h.state().tabs).toHaveLength(1);
    expect(withDirty(h.state().tabs[0])).toMatchObject({ id: '/w/one.txt', dirty: true });
    expect(h.deps.writeFile).toHaveBeenCalledWith('/w/one.txt', 'one');
    expect(textIn(h, '/w/one.txt')).toBe('one two');
  });
});

describe("dirty tracking by the editor's versions", () => {
  type Step = 'type' | 'undo' | 'save' | 'saveAs' | 'autosave';
  it.each<{ name: string; steps: Step[]; dirty: boolean }>([
    {
      name: 'typed, then undone back to the opened text: clean',
      steps: ['type', 'type', 'undo', 'undo'],
      dirty: false,
    },
    { name: 'typed, then undone only part of the way: dirty', steps: ['type', 'type', 'undo'], dirty: true },
    { name: 'saved, typed, undone back to the save: clean', steps: ['type', 'save', 'type', 'undo'], dirty: false },
    {
      name: 'saved, then undone past the save point: dirty',
      steps: ['type', 'save', 'type', 'undo', 'undo'],
      dirty: true,
    },
    { name: 'undone to before the save, then typed anew: dirty', steps: ['type', 'save', 'undo', 'type'], dirty: true },
    { name: 'saved as, then undo (which has nothing to undo): clean', steps: ['type', 'saveAs', 'undo'], dirty: false },
    { name: 'saved as, typed, undone back to it: clean', steps: ['type', 'saveAs', 'type', 'undo'], dirty: false },
    { name: 'autosaved, typed, undone back to it: clean', steps: ['type', 'autosave', 'type', 'undo'], dirty: false },
    { name: 'autosaved, then undone past it: dirty', steps: ['type', 'autosave', 'undo'], dirty: true },
  ])('$name', async ({ steps, dirty }) => {
    const h = harness({ tabs: [tab('/w/a', { content: 'a' })], active: '/w/a' });
    let id = '/w/a';
    let typed = 0;
    for (const step of steps) {
      if (step === 'type') type(h, id, `a${++typed}`);
      if (step === 'undo') undo(h, id);
      if (step === 'save' || step === 'saveAs') {
        if (step === 'saveAs') vi.mocked(h.deps.saveDialog).mockResolvedValueOnce('/w/b');
        id = (await h.docs.saveTab(h.state().tabs[0], step === 'saveAs'))!;
      }
      if (step === 'autosave') await h.docs.autosaveTab(h.state().tabs[0]);
      await vi.advanceTimersByTimeAsync(200);
    }
    expect(withDirty(h.state().tabs[0])).toMatchObject({ id, dirty });
  });

  it.each([
    { name: 'a dirty one stays dirty', save: false, dirty: true },
    { name: 'a saved one stays clean', save: true, dirty: false },
  ])('a file renamed on disk keeps its text in a new model: $name', async ({ save, dirty }) => {
    const h = harness({ tabs: [tab('/w/a', { content: 'a' })], active: '/w/a' });
    type(h, '/w/a', 'a1');
    if (save) await h.docs.saveActive();
    h.docs.renameOpenPaths('/w/a', '/w/b');
    expect(withDirty(h.state().tabs[0])).toMatchObject({ id: '/w/b', dirty });
    expect(textIn(h, '/w/b')).toBe('a1');
    expect(h.models.has('/w/a')).toBe(false);
  });

  it("what is written is the editor's text, taken once per save and not on each edit", async () => {
    const h = harness({ tabs: [tab('/w/a', { content: 'a' })], active: '/w/a' });
    const textOf = vi.spyOn(modelOf(h, '/w/a'), 'text', 'get');
    for (let i = 0; i < 5; i++) type(h, '/w/a', `a${i}`);
    await vi.advanceTimersByTimeAsync(200);
    expect(textOf).not.toHaveBeenCalled();
    await h.docs.saveActive();
    expect(h.files.get('/w/a')).toBe('a4');
    expect(textOf).toHaveBeenCalledTimes(1);
  });
});

describe('closing with the unsaved-changes prompt', () => {
  const dirtyTabs = () => [
    tab('/w/a', { content: 'A*', savedVersion: 0 }),
    tab('/w/b', { content: 'B*', savedVersion: 0 }),
    tab('/w/c'),
  ];

  it('a clean tab closes at once; a dirty one asks first', () => {
    const h = harness({ tabs: dirtyTabs(), active: '/w/c' });
    h.docs.requestCloseTab('/w/c');
    expect(h.state().tabs.map((t) => t.id)).toEqual(['/w/a', '/w/b']);
    h.docs.requestCloseTab('/w/a');
    expect(h.page.getState().pendingClose).toEqual({ kind: 'tab', tabId: '/w/a' });
  });

  it('an edit still in the 120 ms window counts as unsaved', () => {
    const h = harness({ tabs: [tab('/w/a', { content: 'a' })], active: '/w/a' });
    type(h, '/w/a', 'a!');
    h.docs.requestCloseTab('/w/a');
    expect(h.page.getState().pendingClose).toEqual({ kind: 'tab', tabId: '/w/a' });
  });

  it.each([
    { answer: 'save', tabs: ['/w/b', '/w/c'], active: '/w/c', written: true },
    { answer: 'discard', tabs: ['/w/b', '/w/c'], active: '/w/b', written: false },
    { answer: 'cancel', tabs: ['/w/a', '/w/b', '/w/c'], active: '/w/b', written: false },
  ])('closing an inactive dirty tab, answer $answer', async ({ answer, tabs, active, written }) => {
    const h = harness({ tabs: dirtyTabs(), active: '/w/b' });
    h.docs.requestCloseTab('/w/a');
    if (answer === 'save') await h.docs.saveFromPrompt();
    if (answer === 'discard') h.docs.discardFromPrompt();
    if (answer === 'cancel') h.docs.cancelPrompt();
    expect(h.state().tabs.map((t) => t.id)).toEqual(tabs);
    expect(h.state().workspace.activeTabId).toBe(active);
    expect(h.files.get('/w/a') === 'A*').toBe(written);
    expect(h.page.getState().pendingClose).toBeNull();
  });

  it('saving an untitled tab from the prompt and cancelling the dialog keeps the prompt up', async () => {
    const h = harness({
      tabs: [tab('untitled:1', { name: 'untitled', content: 'x', savedVersion: 0 })],
      active: 'untitled:1',
    });
    h.docs.requestCloseTab('untitled:1');
    await h.docs.saveFromPrompt();
    expect(h.deps.saveDialog).toHaveBeenCalled();
    expect(h.page.getState().pendingClose).toEqual({ kind: 'tab', tabId: 'untitled:1' });
    expect(h.state().tabs).toHaveLength(1);
  });

  it('window close asks once per dirty tab in tab-bar order; Cancel stops with the window open', async () => {
    const h = harness({ tabs: dirtyTabs(), active: '/w/c' });
    const request = { preventDefault: vi.fn() };
    h.docs.handleCloseRequest(request);
    expect(request.preventDefault).toHaveBeenCalled();
    expect(h.page.getState().pendingClose).toEqual({ kind: 'window', tabId: '/w/a' });

    await h.docs.saveFromPrompt();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.page.getState().pendingClose).toEqual({ kind: 'window', tabId: '/w/b' });

    h.docs.cancelPrompt();
    expect(h.page.getState().pendingClose).toBeNull();
    expect(h.state().tabs.map((t) => t.id)).toEqual(['/w/b', '/w/c']);
    expect(h.deps.requestWindowClose).not.toHaveBeenCalled();
  });

  it('window close after every dirty tab is answered lets the next request through', async () => {
    const h = harness({ tabs: dirtyTabs(), active: '/w/c' });
    h.docs.handleCloseRequest({ preventDefault: () => {} });
    h.docs.discardFromPrompt();
    await vi.advanceTimersByTimeAsync(0);
    h.docs.discardFromPrompt();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.deps.requestWindowClose).toHaveBeenCalledTimes(1);
    const request = { preventDefault: vi.fn() };
    h.docs.handleCloseRequest(request);
    expect(request.preventDefault).not.toHaveBeenCalled();
  });

  it('a close request with no dirty tab is not held', () => {
    const h = harness({ tabs: [tab('/w/c')], active: '/w/c' });
    const request = { preventDefault: vi.fn() };
    h.docs.handleCloseRequest(request);
    expect(request.preventDefault).not.toHaveBeenCalled();
    expect(h.page.getState().pendingClose).toBeNull();
  });
});

describe('unsaved work reported to the host', () => {
  it('counts typed text at once, every dirty tab, and clears only when all is saved', async () => {
    const h = harness({ tabs: [tab('/w/a', { content: 'a' }), tab('/w/b', { content: 'b' })], active: '/w/a' });
    const reports: boolean[] = [];
    h.docs.watchUnsavedWork((unsaved) => reports.push(unsaved));
    expect(reports).toEqual([false]);
    // Before the 120 ms pass, the store still has the saved text.
    type(h, '/w/a', 'a!');
    expect(reports).toEqual([false, true]);
    vi.advanceTimersByTime(200);
    expect(isDirty(h.state().tabs[0])).toBe(true);
    // Undone back to the saved text: clean once the store has it.
    undo(h, '/w/a');
    vi.advanceTimersByTime(200);
    expect(reports).toEqual([false, true, false]);
    // A dirty tab that is not shown still counts.
    type(h, '/w/b', 'b!');
    h.docs.flushContentUpdate();
    h.editor.shownTabId = '/w/a';
    type(h, '/w/a', 'a?');
    await h.docs.saveTab(h.state().tabs[0]);
    expect(h.state().tabs.map((t) => isDirty(t))).toEqual([false, true]);
    expect(reports.at(-1)).toBe(true);
    h.editor.shownTabId = '/w/b';
    await h.docs.saveTab(h.state().tabs[1]);
    expect(h.files.get('/w/b')).toBe('b!');
    expect(reports).toEqual([false, true, false, true, false]);
  });
});

describe('cycleTab', () => {
  it.each([
    { tabs: ['A', 'B', 'C'], active: 'C', step: 1 as const, next: 'A' },
    { tabs: ['A', 'B', 'C'], active: 'A', step: -1 as const, next: 'C' },
    { tabs: ['A', 'B', 'C'], active: 'A', step: 1 as const, next: 'B' },
    { tabs: ['A'], active: 'A', step: -1 as const, next: 'A' },
    { tabs: ['A', 'B'], active: null, step: 1 as const, next: null },
  ])('$tabs from $active by $step gives $next', ({ tabs, active, step, next }) => {
    const h = harness({ tabs: tabs.map((id) => tab(id)), active });
    h.docs.cycleTab(step);
    expect(h.state().workspace.activeTabId).toBe(next);
  });
});
