import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HostError, type JournalDocument } from '../../app/base/hostClient';
import { createPageStore } from '../../app/state/pageState';
import { openRecoveredDocument, UNKNOWN_IDENTITY } from '../../app/services/documents';
import { createJournal, JOURNAL_DELAY_MS, recoverDocuments, recoveryMessage } from '../../app/services/recovery';
import { createUiStore, isDirty, type EditorTab } from '../../app/state/store';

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

function harness(tabs: EditorTab[] = []) {
  const store = createUiStore({
    tabs,
    workspace: { activeTabId: tabs[0]?.id ?? null, expandedNodes: [], rootPath: null },
  });
  // The host's journal, and the order requests reached it.
  const kept = new Map<string, string>();
  const requests: string[] = [];
  // The version of each file as the page last read or wrote it.
  const identities = new Map<string, string>();
  // The editor's models: the text of each edited tab, by id, with its version.
  const models = new Map<string, { text: string; version: number }>();
  const textOf = vi.fn((t: EditorTab) => models.get(t.id)?.text ?? t.content ?? '');
  const journalSave = vi.fn(async (document: JournalDocument) => {
    requests.push(`save ${document.key}`);
    kept.set(document.key, document.content);
  });
  const journal = createJournal({
    store,
    textOf,
    save: journalSave,
    discard: vi.fn(async (key: string) => {
      requests.push(`discard ${key}`);
      kept.delete(key);
    }),
    identityOf: (path) => identities.get(path),
  });
  journal.start();
  const type = (id: string, text: string) => {
    const version = (models.get(id)?.version ?? 1) + 1;
    models.set(id, { text, version });
    store.getState().updateTabVersion(id, version);
  };
  /** Undo all the way back to the text the tab was opened with. */
  const undoAll = (id: string) => {
    models.set(id, { text: store.getState().tabs.find((t) => t.id === id)!.content ?? '', version: 1 });
    store.getState().updateTabVersion(id, 1);
  };
  return { store, journal, kept, requests, type, undoAll, textOf, identities, save: journalSave };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the journal while the user works', () => {
  it('keeps each dirty tab, untitled ones included, within the delay', async () => {
    const h = harness([tab('/w/a', { content: 'a' }), tab('untitled:1'), tab('/w/clean')]);
    h.type('/w/a', 'a+');
    h.type('untitled:1', 'draft');
    await vi.advanceTimersByTimeAsync(JOURNAL_DELAY_MS);
    expect(Object.fromEntries(h.kept)).toEqual({ '/w/a': 'a+', 'untitled:1': 'draft' });
  });

  it('keeps writing while typing goes on, instead of waiting for a pause', async () => {
    const h = harness([tab('untitled:1')]);
    for (let ms = 0; ms < 3 * JOURNAL_DELAY_MS; ms += 100) {
      h.type('untitled:1', `text ${ms}`);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(h.requests.length).toBeGreaterThanOrEqual(2);
    expect(h.requests.length).toBeLessThanOrEqual(3);
  });

  it('does not write, nor copy out of the editor, a text that it already holds', async () => {
    const h = harness([tab('untitled:1')]);
    h.type('untitled:1', 'draft');
    await vi.advanceTimersByTimeAsync(JOURNAL_DELAY_MS);
    h.store.getState().setActiveTab('untitled:1');
    h.store.getState().openTab(tab('/w/other'));
    await vi.advanceTimersByTimeAsync(JOURNAL_DELAY_MS);
    expect(h.requests).toEqual(['save untitled:1']);
    expect(h.textOf).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['saved', (h: ReturnType<typeof harness>) => h.store.getState().markTabSaved('/w/a', 2)],
    ['closed without saving', (h: ReturnType<typeof harness>) => h.store.getState().closeTab('/w/a')],
    ['undone back to the saved text', (h: ReturnType<typeof harness>) => h.undoAll('/w/a')],
  ])('drops a tab once it is %s', async (_how, act) => {
    const h = harness([tab('/w/a', { content: 'a' })]);
    h.type('/w/a', 'a+');
    await vi.advanceTimersByTimeAsync(JOURNAL_DELAY_MS);
    act(h);
    await vi.advanceTimersByTimeAsync(JOURNAL_DELAY_MS);
    expect(h.kept.size).toBe(0);
  });

  it('flush settles everything at once, as before the window is let go', () => {
    const h = harness([tab('/w/a', { content: 'a' })]);
    h.type('/w/a', 'a+');
    h.journal.flush();
    h.store.getState().closeTab('/w/a');
    h.journal.flush();
    expect(h.requests).toEqual(['save /w/a', 'discard /w/a']);
  });

  it('writes a dirty tab under its new name before dropping the old one', () => {
    const h = harness([tab('/w/a', { content: 'a' })]);
    h.type('/w/a', 'a+');
    h.journal.flush();
    h.store.getState().updateRenamedPath('/w/a', '/w/b');
    h.journal.flush();
    expect(h.requests).toEqual(['save /w/a', 'save /w/b', 'discard /w/a']);
  });
});

describe('the journal while a key is held', () => {
  it('keeps text the store has not heard of yet within the delay, however long the burst', async () => {
    // The store hears of edits only after a pause in typing; a held key never makes one.
    const store = createUiStore({
      tabs: [tab('/w/a', { content: 'a' })],
      workspace: { activeTabId: '/w/a', expandedNodes: [], rootPath: null },
    });
    let pending: { tabId: string; version: number } | null = null;
    let text = 'a';
    const saved: string[] = [];
    const journal = createJournal({
      store,
      textOf: () => text,
      save: async (document) => void saved.push(document.content),
      discard: async () => {},
      identityOf: () => 'v1',
      pendingEdit: () => pending,
    });
    journal.start();
    for (let key = 1; key <= 60; key++) {
      text += 'x';
      pending = { tabId: '/w/a', version: 1 + key };
      journal.noteChange();
      await vi.advanceTimersByTimeAsync(40);
      if (key * 40 >= JOURNAL_DELAY_MS) expect(saved.length).toBeGreaterThan(0);
    }
    // The journal holds the text of at most one period ago.
    expect(text.length - saved.at(-1)!.length).toBeLessThanOrEqual(JOURNAL_DELAY_MS / 40);
  });
});

describe('restoring after an abnormal end', () => {
  /** `disk` holds each file's text and the version it is at now. */
  function restore(
    documents: JournalDocument[],
    damaged: number,
    disk: Record<string, { text: string; identity: string }>,
    open: EditorTab[] = [],
  ) {
    const h = harness(open);
    const page = createPageStore();
    const adopted: Array<[string, string, boolean]> = [];
    for (const document of documents) h.kept.set(document.key, document.content);
    const done = recoverDocuments({
      store: h.store,
      page,
      journal: h.journal,
      load: async () => ({ documents, damaged }),
      open: (document) =>
        openRecoveredDocument(
          {
            store: h.store,
            peekFile: async (path) => {
              if (!(path in disk))
                return Promise.reject(new HostError('No such file or directory (os error 2)', 'not_found'));
              return disk[path];
            },
            adoptIdentity: (path, identity, changed) => {
              adopted.push([path, identity, changed]);
              h.identities.set(path, identity);
            },
          },
          document,
        ),
    });
    return { ...h, page, adopted, done };
  }
  const doc = (key: string, content: string, identity?: string): JournalDocument => ({
    key,
    path: key.startsWith('/') ? key : '',
    name: key.split('/').pop()!,
    language: 'plaintext',
    content,
    ...(identity === undefined ? {} : { identity }),
  });

  it('puts documents back dirty, against the version they were journaled with', async () => {
    const r = restore([doc('/w/a', 'unsaved', 'v1'), doc('untitled:7', 'draft', '')], 0, {
      '/w/a': { text: 'on disk', identity: 'v1' },
    });
    expect(await r.done).toBe(2);
    expect(
      r.store
        .getState()
        .tabs.map(withDirty)
        .map(({ id, content, dirty }) => ({ id, content, dirty })),
    ).toEqual([
      { id: '/w/a', content: 'unsaved', dirty: true },
      { id: 'untitled:7', content: 'draft', dirty: true },
    ]);
    expect(r.adopted).toEqual([['/w/a', 'v1', false]]);
    expect(r.page.getState().bannerMessage).toBe('Recovered 2 unsaved documents.');
    // Already in the journal: nothing written again.
    await vi.advanceTimersByTimeAsync(JOURNAL_DELAY_MS);
    expect(r.requests).toEqual([]);
  });

  // The version a recovered tab answers to decides whether its first save asks.
  it.each([
    ['the file is as journaled', 'v1', { text: 'on disk', identity: 'v1' }, ['v1', false], true],
    ['another program wrote the file since', 'v1', { text: 'theirs', identity: 'v2' }, ['v1', true], true],
    [
      'a journal from before versions were kept',
      undefined,
      { text: 'theirs', identity: 'v2' },
      [UNKNOWN_IDENTITY, true],
      true,
    ],
    [
      'the file was written since but holds the recovered text',
      'v1',
      { text: 'unsaved', identity: 'v2' },
      ['v2', false],
      false,
    ],
    ['the file is gone', 'v1', null, ['', false], true],
  ] as const)('%s', async (_name, journaled, onDisk, [identity, changed], dirty) => {
    const r = restore([doc('/w/a', 'unsaved', journaled)], 0, onDisk ? { '/w/a': onDisk } : {});
    await r.done;
    expect(r.adopted).toEqual([['/w/a', identity, changed]]);
    expect(withDirty(r.store.getState().tabs[0])).toMatchObject({ content: 'unsaved', dirty });
  });

  it('drops the journal copy of a document that matches its file', async () => {
    const r = restore([doc('/w/a', 'same', 'v1')], 0, { '/w/a': { text: 'same', identity: 'v1' } });
    await r.done;
    expect(isDirty(r.store.getState().tabs[0])).toBe(false);
    expect(r.kept.size).toBe(0);
  });

  it('journals a recovered copy again only when the version it answers to changed', async () => {
    const r = restore([doc('/w/a', 'unsaved', 'v1'), doc('/w/b', 'mine', 'v1')], 0, {
      '/w/a': { text: 'x', identity: 'v1' },
    });
    await r.done;
    await vi.advanceTimersByTimeAsync(JOURNAL_DELAY_MS);
    // /w/b is gone now: its copy is written again against no file, so that a later start knows.
    expect(r.requests).toEqual(['save /w/b']);
    expect(r.save.mock.calls.at(-1)![0]).toMatchObject({ key: '/w/b', identity: '' });
  });

  it('leaves the journal copy of a file that is already open alone', async () => {
    const r = restore([doc('/w/a', 'unsaved', 'v1')], 0, { '/w/a': { text: 'x', identity: 'v1' } }, [tab('/w/a')]);
    expect(await r.done).toBe(0);
    expect(r.store.getState().tabs).toHaveLength(1);
    expect(r.kept.get('/w/a')).toBe('unsaved');
  });

  it.each([
    [0, 0, null],
    [1, 0, 'Recovered 1 unsaved document.'],
    [0, 1, '1 damaged recovery file was skipped.'],
    [2, 3, 'Recovered 2 unsaved documents. 3 damaged recovery files were skipped.'],
  ])('message for %i restored and %i damaged', (restored, damaged, message) => {
    expect(recoveryMessage(restored, damaged)).toBe(message);
  });
});
