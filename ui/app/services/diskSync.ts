// Open documents against their files on disk: which version of each file the
// page last read or wrote (the host's identity token), the watches on open
// files, what happens when another program changes, replaces or deletes one,
// and the question asked when a save would overwrite a change not yet seen.
import type { StoreApi } from 'zustand/vanilla';
import type { DocumentModels, EditorHandle } from '../state/editorBridge';
import * as host from '../base/hostClient';
import type { DiskNotice, PageStore } from '../state/pageState';
import { FIRST_VERSION, isDirty, type EditorTab, type UiStore } from '../state/store';

/** Changes heard within this long of each other are reloaded together. */
export const RELOAD_BATCH_MS = 30;

export function isChangedOnDisk(error: unknown): boolean {
  return host.errorCode(error) === host.ERROR_CODES.changedOnDisk;
}

export interface DiskSyncDeps {
  store: StoreApi<UiStore>;
  page: StoreApi<PageStore>;
  fileIdentity: (path: string) => Promise<string>;
  readTextFile: (path: string) => Promise<string>;
  readTextFileInParts: (path: string, receive: host.TextReceiver) => Promise<void>;
  saveTextFile: (path: string, content: host.DocumentText, expected: string) => Promise<string>;
  watch: (path: string) => Promise<void>;
  unwatch: (path: string) => Promise<void>;
  editor: () => EditorHandle | null;
  models: () => DocumentModels | null;
  /** The editor's unsaved keystrokes reach the store before a tab's state is judged. */
  syncFromEditor: () => void;
  saveTab: (tab: EditorTab) => Promise<string | null>;
}

export function createDiskSync(deps: DiskSyncDeps) {
  const state = () => deps.store.getState();
  // The identity of each open file as this page last read or wrote it.
  const identities = new Map<string, string>();
  const watched = new Set<string>();
  // Writes under way by path, and who waits for them to end.
  const writing = new Map<string, number>();
  const waiting = new Map<string, Array<() => void>>();
  // Clean tabs to reload, gathered so that a burst becomes one update.
  const toReload = new Set<string>();
  let reloadTimer: ReturnType<typeof setTimeout> | null = null;

  function setNotice(path: string, notice: DiskNotice | null): void {
    const notices = deps.page.getState().diskNotices;
    if ((notices[path] ?? null) === notice) return;
    const next = { ...notices };
    if (notice === null) delete next[path];
    else next[path] = notice;
    deps.page.getState().setDiskNotices(next);
  }

  /** The version of a file and what `read` gives of it (the version taken first, so a change in between is caught). */
  function versionAnd<T>(path: string, read: (path: string) => Promise<T>): Promise<[string, T]> {
    // Asked together: the host runs a page's commands one at a time in the order they came.
    return Promise.all([deps.fileIdentity(path), read(path)]);
  }

  /** A file's text and the version read. */
  async function readVersion(path: string): Promise<{ identity: string; text: string }> {
    const [identity, text] = await versionAnd(path, deps.readTextFile);
    return { identity, text };
  }

  /** Reads a file, remembering which version was read. */
  async function read(path: string): Promise<string> {
    const { identity, text } = await readVersion(path);
    identities.set(path, identity);
    return text;
  }

  /** The same, the text given to `receive` in parts as they arrive. */
  async function readInParts(path: string, receive: host.TextReceiver): Promise<void> {
    const [identity] = await versionAnd(path, (file) => deps.readTextFileInParts(file, receive));
    identities.set(path, identity);
  }

  /** Writes unless the file changed since the page last read or wrote it. */
  async function write(path: string, content: host.DocumentText): Promise<void> {
    writing.set(path, (writing.get(path) ?? 0) + 1);
    try {
      // A path this page never read (Save As to a new name): the dialog already asked.
      const expected = identities.get(path) ?? (await deps.fileIdentity(path));
      identities.set(path, await deps.saveTextFile(path, content, expected));
      setNotice(path, null);
    } finally {
      const left = (writing.get(path) ?? 1) - 1;
      if (left > 0) writing.set(path, left);
      else {
        writing.delete(path);
        for (const wake of waiting.get(path) ?? []) wake();
        waiting.delete(path);
      }
    }
  }

  function settled(path: string): Promise<void> {
    if (!writing.has(path)) return Promise.resolve();
    return new Promise((resolve) => waiting.set(path, [...(waiting.get(path) ?? []), resolve]));
  }

  /** Watches exactly the files of open tabs and forgets what it knew about the others. */
  function track(tabs: readonly EditorTab[]): void {
    const open = new Set(tabs.map((tab) => tab.path).filter((path) => path !== ''));
    for (const path of open) {
      if (watched.has(path)) continue;
      watched.add(path);
      void deps.watch(path).catch(() => {});
    }
    for (const path of [...watched]) {
      if (open.has(path)) continue;
      watched.delete(path);
      identities.delete(path);
      setNotice(path, null);
      void deps.unwatch(path).catch(() => {});
    }
  }

  function startWatching(): () => void {
    track(state().tabs);
    return deps.store.subscribe((current, previous) => {
      if (current.tabs !== previous.tabs) track(current.tabs);
    });
  }

  /**
   * Puts the text now on disk into tabs of these paths, as their saved text.
   * Unless `dropEdits`, a tab typed into while the file was read keeps its
   * text and gets the notice instead, its file still unseen.
   */
  async function reloadPaths(paths: readonly string[], dropEdits = false): Promise<void> {
    const updates: Array<{ id: string; path: string; content: string | null; version: number }> = [];
    await Promise.all(
      paths.map(async (path) => {
        let file: { identity: string; text: string };
        try {
          file = await readVersion(path);
        } catch {
          return; // gone again or unreadable: the next notification tells
        }
        if (!dropEdits) {
          deps.syncFromEditor();
          if (state().tabs.some((tab) => tab.path === path && isDirty(tab))) {
            setNotice(path, 'changed');
            return;
          }
        }
        identities.set(path, file.identity);
        const content = file.text;
        // The model, where there is one, takes the text as an edit that undo can take back, and keeps it.
        const taken = deps.models()?.setText(path, content) ?? null;
        const update = taken === null ? { content, version: FIRST_VERSION } : { content: null, version: taken };
        for (const tab of state().tabs) if (tab.path === path) updates.push({ id: tab.id, path, ...update });
      }),
    );
    if (updates.length === 0) return;
    state().reloadTabs(updates);
    for (const update of updates) setNotice(update.path, null);
  }

  function scheduleReload(path: string): void {
    toReload.add(path);
    if (reloadTimer !== null) return;
    reloadTimer = setTimeout(() => {
      reloadTimer = null;
      const paths = [...toReload];
      toReload.clear();
      // Only tabs still clean now are reloaded; one typed into meanwhile gets the notice.
      deps.syncFromEditor();
      const clean = paths.filter((path) => {
        const tabs = state().tabs.filter((tab) => tab.path === path);
        if (tabs.some((tab) => isDirty(tab))) {
          setNotice(path, 'changed');
          return false;
        }
        return tabs.length > 0;
      });
      void reloadPaths(clean);
    }, RELOAD_BATCH_MS);
  }

  /** A watched file changed, was replaced, deleted or moved away. */
  async function handleChange(change: host.FileChange): Promise<void> {
    const { path } = change;
    // Our own save's notification, or one that crossed it, is judged once the save is done.
    await settled(path);
    if (!watched.has(path)) return;
    const identity = await deps.fileIdentity(path).catch(() => change.identity);
    if (identity === identities.get(path)) return;
    if (identity === '') {
      // The tab stays open with its text; saving it writes the file anew.
      identities.set(path, '');
      setNotice(path, 'deleted');
      return;
    }
    deps.syncFromEditor();
    if (state().tabs.some((tab) => tab.path === path && isDirty(tab))) setNotice(path, 'changed');
    else scheduleReload(path);
  }

  /** Takes the disk's text for a tab, dropping its unsaved changes. */
  async function reloadFromDisk(tabId: string): Promise<void> {
    deps.syncFromEditor();
    const tab = state().tabs.find((open) => open.id === tabId);
    if (!tab?.path) return;
    await reloadPaths([tab.path], true);
  }

  /** Keeps the tab's text; its next save replaces what is on disk now. */
  async function keepMine(tabId: string): Promise<void> {
    const tab = state().tabs.find((open) => open.id === tabId);
    if (!tab?.path) return;
    const path = tab.path;
    try {
      identities.set(path, await deps.fileIdentity(path));
    } catch {
      return;
    }
    setNotice(path, identities.get(path) === '' ? 'deleted' : null);
  }

  function markChanged(tabId: string): void {
    const tab = state().tabs.find((open) => open.id === tabId);
    if (tab?.path) setNotice(tab.path, 'changed');
  }

  function showConflict(tabId: string): void {
    deps.page.getState().setSaveConflict({ tabId });
    const tab = state().tabs.find((open) => open.id === tabId);
    if (tab?.path) setNotice(tab.path, 'changed');
  }

  /** The answer to "changed on disk" at a save: Overwrite, Reload or Cancel. */
  async function resolveConflict(choice: 'overwrite' | 'reload' | 'cancel'): Promise<void> {
    const conflict = deps.page.getState().saveConflict;
    if (!conflict) return;
    deps.page.getState().setSaveConflict(null);
    // The question took the focus from the editor; typing goes on there.
    deps.editor()?.focus();
    if (choice === 'cancel') return;
    if (choice === 'reload') return reloadFromDisk(conflict.tabId);
    await keepMine(conflict.tabId);
    const tab = state().tabs.find((open) => open.id === conflict.tabId);
    if (tab) await deps.saveTab(tab);
  }

  /**
   * For a document restored from the journal: the version of its file it answers to, and whether
   * the file has changed since (the notice shows, and the first save asks).
   */
  function adopt(path: string, identity: string, changed = false): void {
    identities.set(path, identity);
    if (changed) setNotice(path, 'changed');
    else if (identity === '') setNotice(path, 'deleted');
  }

  return {
    read,
    readInParts,
    peek: readVersion,
    write,
    track,
    startWatching,
    handleChange,
    reloadFromDisk,
    keepMine,
    showConflict,
    markChanged,
    resolveConflict,
    adopt,
    knownIdentity: (path: string) => identities.get(path),
  };
}

export type DiskSync = ReturnType<typeof createDiskSync>;
