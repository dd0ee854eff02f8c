import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDiskSync, RELOAD_BATCH_MS } from '../../app/services/diskSync';
import type { DocumentModels, EditorHandle } from '../../app/state/editorBridge';
import { HostError, type DocumentText } from '../../app/base/hostClient';
import { createPageStore } from '../../app/state/pageState';
import { createUiStore, isDirty, type EditorTab } from '../../app/state/store';

/** A tab's record with whether it is dirty, for comparing against expectations. */
const withDirty = (tab: EditorTab) => ({ ...tab, dirty: isDirty(tab) });

const CHANGED = 'The file has changed on disk.';

function tab(path: string, extra: Partial<EditorTab> = {}): EditorTab {
  return {
    id: path,
    path,
    name: path.split('/').pop()!,
    language: 'plaintext',
    content: 'old',
    version: 1,
    savedVersion: 1,
    preview: false,
    ...extra,
  };
}

/** A disk whose files get a new identity on every change, as a new modification time gives. */
function harness(tabs: EditorTab[]) {
  const store = createUiStore({
    tabs,
    workspace: { activeTabId: tabs[0]?.id ?? null, expandedNodes: [], rootPath: null },
  });
  const page = createPageStore();
  const files = new Map<string, { text: string; version: number }>();
  let clock = 0;
  const disk = {
    put(path: string, text: string) {
      files.set(path, { text, version: ++clock });
    },
    remove(path: string) {
      files.delete(path);
    },
    identity(path: string) {
      const file = files.get(path);
      return file ? `v${file.version}` : '';
    },
  };
  // Every file on disk holds its saved text, 'old'; the editor has a model of each tab's text.
  for (const open of tabs) disk.put(open.path, 'old');
  const texts = new Map(tabs.map((open) => [open.path, { text: open.content, version: open.version }]));
  const setText = vi.fn((path: string, text: string) => {
    const model = texts.get(path);
    if (!model) return null;
    if (model.text !== text) texts.set(path, { text, version: model.version + 1 });
    return texts.get(path)!.version;
  });
  const models: DocumentModels = {
    textOf: (path) => texts.get(path)?.text ?? null,
    markOf: () => null,
    piecesOf: () => null,
    versionOf: (path) => texts.get(path)?.version ?? null,
    setText,
    rename: () => null,
    incomingText: () => {
      throw new Error('not used here');
    },
    adopt: () => false,
  };
  const editor: EditorHandle = {
    shownTabId: () => null,
    runAction: () => {},
    revealPosition: () => {},
    replaceSelection: () => {},
    focus: () => {},
  };
  let pendingKeystrokes: { tabId: string; version: number } | null = null;
  const deps = {
    store,
    page,
    fileIdentity: vi.fn(async (path: string) => disk.identity(path)),
    readTextFile: vi.fn(async (path: string) => {
      const file = files.get(path);
      if (!file) throw new HostError('No such file or directory (os error 2)', 'not_found');
      return file.text;
    }),
    readTextFileInParts: vi.fn(async () => {}),
    saveTextFile: vi.fn(async (path: string, content: DocumentText, expected: string) => {
      if (disk.identity(path) !== expected) throw new HostError(CHANGED, 'changed_on_disk');
      disk.put(path, typeof content === 'string' ? content : content.join(''));
      return disk.identity(path);
    }),
    watch: vi.fn(async () => {}),
    unwatch: vi.fn(async () => {}),
    editor: () => editor,
    models: () => models,
    syncFromEditor: () => {
      if (pendingKeystrokes) store.getState().updateTabVersion(pendingKeystrokes.tabId, pendingKeystrokes.version);
      pendingKeystrokes = null;
    },
    saveTab: vi.fn(async (open: EditorTab) => {
      const { text, version } = texts.get(open.path)!;
      await sync.write(open.path, text ?? '');
      store.getState().markTabSaved(open.id, version);
      return open.path;
    }),
  };
  const sync = createDiskSync(deps);
  sync.startWatching();
  return {
    store,
    page,
    disk,
    deps,
    sync,
    setText,
    typeUnflushed: (tabId: string, text: string) => {
      const version = texts.get(tabId)!.version + 1;
      texts.set(tabId, { text, version });
      pendingKeystrokes = { tabId, version };
    },
    tab: (id: string) => store.getState().tabs.find((t) => t.id === id)!,
    text: (path: string) => texts.get(path)!.text,
    notices: () => page.getState().diskNotices,
  };
}

/** Lets the change handling and a reload batch run to the end. */
async function settle() {
  await vi.advanceTimersByTimeAsync(RELOAD_BATCH_MS + 5);
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('a watched file changes on disk', () => {
  it.each([
    // [what happened, tab dirty, disk after, expected content, expected notice]
    ["another program wrote a clean tab's file", false, 'theirs', 'theirs', undefined],
    ["another program wrote a dirty tab's file", true, 'theirs', 'mine', 'changed'],
    ["the clean tab's file was deleted", false, null, 'old', 'deleted'],
    ["the dirty tab's file was moved away", true, null, 'mine', 'deleted'],
  ] as const)('%s', async (_what, dirty, after, content, notice) => {
    const h = harness([tab('/w/a', dirty ? { content: 'mine', version: 2 } : {})]);
    await h.sync.read('/w/a');
    if (after === null) h.disk.remove('/w/a');
    else h.disk.put('/w/a', after);
    await h.sync.handleChange({ path: '/w/a', identity: h.disk.identity('/w/a') });
    await settle();
    expect(h.text('/w/a')).toBe(content);
    expect(isDirty(h.tab('/w/a'))).toBe(dirty);
    expect(h.notices()['/w/a']).toBe(notice);
  });

  it('reloads a clean tab into the editor, clean, without a notice', async () => {
    const h = harness([tab('/w/a')]);
    await h.sync.read('/w/a');
    h.disk.put('/w/a', 'theirs');
    await h.sync.handleChange({ path: '/w/a', identity: h.disk.identity('/w/a') });
    await settle();
    expect(h.setText).toHaveBeenCalledWith('/w/a', 'theirs');
    expect(h.text('/w/a')).toBe('theirs');
    // The reload is an edit of the model: its version is the saved one now, and the model alone holds the text.
    expect(withDirty(h.tab('/w/a'))).toMatchObject({ version: 2, savedVersion: 2, dirty: false, content: null });
  });

  it('treats keystrokes not yet in the store as unsaved changes', async () => {
    const h = harness([tab('/w/a')]);
    await h.sync.read('/w/a');
    h.typeUnflushed('/w/a', 'old + typed');
    h.disk.put('/w/a', 'theirs');
    await h.sync.handleChange({ path: '/w/a', identity: h.disk.identity('/w/a') });
    await settle();
    expect(h.text('/w/a')).toBe('old + typed');
    expect(isDirty(h.tab('/w/a'))).toBe(true);
    expect(h.notices()['/w/a']).toBe('changed');
    expect(h.setText).not.toHaveBeenCalled();
  });

  it('keeps keystrokes typed while the reload was reading the file', async () => {
    const h = harness([tab('/w/a')]);
    await h.sync.read('/w/a');
    h.disk.put('/w/a', 'theirs');
    let finishRead!: () => void;
    h.deps.readTextFile.mockImplementationOnce(() => new Promise((resolve) => (finishRead = () => resolve('theirs'))));
    await h.sync.handleChange({ path: '/w/a', identity: h.disk.identity('/w/a') });
    await settle();
    expect(finishRead).toBeDefined();
    h.typeUnflushed('/w/a', 'old + typed');
    finishRead();
    await settle();
    expect(h.text('/w/a')).toBe('old + typed');
    expect(isDirty(h.tab('/w/a'))).toBe(true);
    expect(h.notices()['/w/a']).toBe('changed');
    expect(h.setText).not.toHaveBeenCalled();
    // Their text was never shown: saving over it still asks.
    await expect(h.sync.write('/w/a', 'old + typed')).rejects.toMatchObject({
      message: CHANGED,
      code: 'changed_on_disk',
    });
  });

  it('ignores the notification of its own save, even one heard while the save is under way', async () => {
    const h = harness([tab('/w/a', { content: 'mine', version: 2 })]);
    await h.sync.read('/w/a');
    let finish!: () => void;
    h.deps.saveTextFile.mockImplementationOnce(async (path: string, content: DocumentText) => {
      h.disk.put(path, String(content));
      await new Promise<void>((resolve) => (finish = resolve));
      return h.disk.identity(path);
    });
    const seen: string[] = [];
    h.page.subscribe((state) => seen.push(...Object.values(state.diskNotices)));
    const saving = h.sync.write('/w/a', 'mine');
    await vi.advanceTimersByTimeAsync(0);
    // The file already holds the new text; the page does not yet know its identity.
    const heard = h.sync.handleChange({ path: '/w/a', identity: h.disk.identity('/w/a') });
    finish();
    await saving;
    await heard;
    await settle();
    // Not even for a moment.
    expect(seen).toEqual([]);
    expect(h.deps.readTextFile).toHaveBeenCalledTimes(1);
  });

  it('gathers a burst of changes into one update of the tabs', async () => {
    const paths = ['/w/a', '/w/b', '/w/c'];
    const h = harness(paths.map((path) => tab(path)));
    for (const path of paths) await h.sync.read(path);
    let updates = 0;
    h.store.subscribe((state, previous) => {
      if (state.tabs !== previous.tabs) updates += 1;
    });
    for (const path of paths) {
      h.disk.put(path, `new ${path}`);
      void h.sync.handleChange({ path, identity: h.disk.identity(path) });
    }
    await settle();
    expect(updates).toBe(1);
    expect(paths.map(h.text)).toEqual(paths.map((path) => `new ${path}`));
    expect(h.store.getState().tabs.every((t) => !isDirty(t))).toBe(true);
  });

  it('ignores files no tab has open any more', async () => {
    const h = harness([tab('/w/a')]);
    await h.sync.read('/w/a');
    h.store.getState().closeTab('/w/a');
    expect(h.deps.unwatch).toHaveBeenCalledWith('/w/a');
    h.disk.put('/w/a', 'theirs');
    await h.sync.handleChange({ path: '/w/a', identity: h.disk.identity('/w/a') });
    await settle();
    expect(h.deps.readTextFile).toHaveBeenCalledTimes(1);
  });
});

describe('saving against the disk', () => {
  it.each(['whole', 'in parts'])('refuses to overwrite a change it has not seen (read %s)', async (how) => {
    const h = harness([tab('/w/a', { content: 'mine', version: 2 })]);
    if (how === 'whole') await h.sync.read('/w/a');
    else await h.sync.readInParts('/w/a', () => {});
    h.disk.put('/w/a', 'theirs');
    await expect(h.sync.write('/w/a', 'mine')).rejects.toMatchObject({ message: CHANGED, code: 'changed_on_disk' });
    await expect(h.deps.readTextFile('/w/a')).resolves.toBe('theirs');
  });

  it('writes a path it never read against what is there now (Save As)', async () => {
    const h = harness([]);
    await h.sync.write('/w/new', 'text');
    expect(h.deps.saveTextFile).toHaveBeenCalledWith('/w/new', 'text', '');
  });

  it('recreates a deleted file, but not over one that reappeared meanwhile', async () => {
    const h = harness([tab('/w/a')]);
    await h.sync.read('/w/a');
    h.disk.remove('/w/a');
    await h.sync.handleChange({ path: '/w/a', identity: '' });
    await h.sync.write('/w/a', 'back');
    await expect(h.deps.readTextFile('/w/a')).resolves.toBe('back');
    expect(h.notices()['/w/a']).toBeUndefined();

    h.disk.remove('/w/a');
    await h.sync.handleChange({ path: '/w/a', identity: '' });
    h.disk.put('/w/a', 'someone else');
    await expect(h.sync.write('/w/a', 'back again')).rejects.toMatchObject({
      message: CHANGED,
      code: 'changed_on_disk',
    });
  });

  it.each([
    ['cancel', 'theirs', 'mine', true],
    ['overwrite', 'mine', 'mine', false],
    ['reload', 'theirs', 'theirs', false],
  ] as const)('the answer %s leaves disk %j and tab %j', async (choice, onDisk, inTab, dirty) => {
    const h = harness([tab('/w/a', { content: 'mine', version: 2 })]);
    await h.sync.read('/w/a');
    h.disk.put('/w/a', 'theirs');
    h.sync.showConflict('/w/a');
    expect(h.page.getState().saveConflict).toEqual({ tabId: '/w/a' });
    await h.sync.resolveConflict(choice);
    await settle();
    expect(h.page.getState().saveConflict).toBeNull();
    await expect(h.deps.readTextFile('/w/a')).resolves.toBe(onDisk);
    expect(h.text('/w/a')).toBe(inTab);
    expect(isDirty(h.tab('/w/a'))).toBe(dirty);
  });

  it("Keep Mine makes the next save replace the disk's text", async () => {
    const h = harness([tab('/w/a', { content: 'mine', version: 2 })]);
    await h.sync.read('/w/a');
    h.disk.put('/w/a', 'theirs');
    await h.sync.handleChange({ path: '/w/a', identity: h.disk.identity('/w/a') });
    expect(h.notices()['/w/a']).toBe('changed');
    await h.sync.keepMine('/w/a');
    expect(h.notices()['/w/a']).toBeUndefined();
    await h.sync.write('/w/a', 'mine');
    await expect(h.deps.readTextFile('/w/a')).resolves.toBe('mine');
  });
});
