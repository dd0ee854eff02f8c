// The recovery journal from the page's side: the unsaved text of every dirty
// tab is handed to the host at most a second after it reached the store, and
// dropped once the tab is clean or closed. After an abnormal end the next
// start puts those tabs back, dirty. The text is copied out of the editor's
// model only when the tab's version moved since it was last handed over.
import type { StoreApi } from 'zustand/vanilla';
import * as host from '../base/hostClient';
import type { PageStore } from '../state/pageState';
import type { RecoveredDocument } from './documents';
import { FIRST_VERSION, isDirty, type EditorTab, type UiStore } from '../state/store';

/** How long after a change its text is journaled; typing on keeps one write per period. */
export const JOURNAL_DELAY_MS = 1000;

export interface JournalDeps {
  store: StoreApi<UiStore>;
  /** The whole current text of a tab. */
  textOf: (tab: EditorTab) => string;
  save: (document: host.JournalDocument) => Promise<void>;
  discard: (key: string) => Promise<void>;
  /** The version of a file as the page last read or wrote it, which a recovered copy answers to. */
  identityOf: (path: string) => string | undefined;
  /**
   * An edit the store has not heard of yet: it reaches the store only after a pause in typing,
   * which a held key or a long burst never makes, and the journal must not wait for it.
   */
  pendingEdit?: () => { tabId: string; version: number } | null;
}

export function createJournal(deps: JournalDeps) {
  // By key (the tab's id): the version of the text last handed to the host, with the version of
  // its file it was written against.
  const written = new Map<string, string>();
  const stamp = (version: number, identity: string) => `${version} ${identity}`;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let unsubscribe: (() => void) | null = null;

  /** Makes the journal match the dirty tabs. */
  function flush(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const pending = deps.pendingEdit?.() ?? null;
    // By key: each dirty tab, at the version its text has now.
    const dirty = new Map<string, { tab: EditorTab; version: number }>();
    for (const tab of deps.store.getState().tabs) {
      const version = pending?.tabId === tab.id ? pending.version : tab.version;
      if (version !== tab.savedVersion) dirty.set(tab.id, { tab, version });
    }
    // New text first, then removals: a tab renamed while dirty is never without a copy.
    for (const [key, { tab, version }] of dirty) {
      const identity = tab.path ? (deps.identityOf(tab.path) ?? '') : '';
      if (written.get(key) === stamp(version, identity)) continue;
      written.set(key, stamp(version, identity));
      void deps
        .save({ key, path: tab.path, name: tab.name, language: tab.language, content: deps.textOf(tab), identity })
        .catch(() => written.delete(key));
    }
    for (const key of [...written.keys()]) {
      if (dirty.has(key)) continue;
      written.delete(key);
      void deps.discard(key).catch(() => {});
    }
  }

  /** Something changed: the journal follows within its delay. */
  function noteChange(): void {
    if (unsubscribe !== null && timer === null) timer = setTimeout(flush, JOURNAL_DELAY_MS);
  }

  function start(): () => void {
    unsubscribe ??= deps.store.subscribe((current, previous) => {
      if (current.tabs !== previous.tabs) noteChange();
    });
    return () => {
      unsubscribe?.();
      unsubscribe = null;
      if (timer !== null) clearTimeout(timer);
      timer = null;
    };
  }

  /** A restored document's text, at `version`, is already in the journal under `key`, against `identity`. */
  function adopt(key: string, version: number, identity: string): void {
    written.set(key, stamp(version, identity));
  }

  return { start, flush, adopt, noteChange };
}

export type Journal = ReturnType<typeof createJournal>;

export interface RecoveryDeps {
  store: StoreApi<UiStore>;
  page: StoreApi<PageStore>;
  journal: Journal;
  load: () => Promise<{ documents: host.JournalDocument[]; damaged: number }>;
  /** Opens a journaled document as a tab, the way every document opens; false when one was open already. */
  open: (document: RecoveredDocument) => Promise<boolean>;
}

function plural(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

export function recoveryMessage(restored: number, damaged: number): string | null {
  const parts: string[] = [];
  if (restored > 0) parts.push(`Recovered ${plural(restored, 'unsaved document', 'unsaved documents')}.`);
  if (damaged > 0) {
    parts.push(`${plural(damaged, 'damaged recovery file was', 'damaged recovery files were')} skipped.`);
  }
  return parts.length ? parts.join(' ') : null;
}

/** Puts journaled documents back as dirty tabs; answers how many came back. */
export async function recoverDocuments(deps: RecoveryDeps): Promise<number> {
  let found: { documents: host.JournalDocument[]; damaged: number };
  try {
    found = await deps.load();
  } catch {
    return 0;
  }
  let restored = 0;
  const firstActive = deps.store.getState().workspace.activeTabId;
  for (const document of found.documents) {
    if (!document || typeof document.key !== 'string' || typeof document.content !== 'string') continue;
    const recovered: RecoveredDocument = {
      key: document.key,
      path: typeof document.path === 'string' ? document.path : '',
      name: typeof document.name === 'string' ? document.name : document.key,
      language: typeof document.language === 'string' ? document.language : '',
      content: document.content,
      ...(typeof document.identity === 'string' ? { identity: document.identity } : {}),
    };
    if (!(await deps.open(recovered))) continue;
    // Its text is in the journal already, against the version it was journaled with.
    deps.journal.adopt(document.key, FIRST_VERSION, document.identity ?? '');
    restored += 1;
  }
  if (firstActive !== null && deps.store.getState().tabs.some((tab) => tab.id === firstActive)) {
    deps.store.getState().setActiveTab(firstActive);
  }
  const message = recoveryMessage(restored, found.damaged);
  if (message !== null) deps.page.getState().showBanner(message);
  deps.journal.flush();
  return restored;
}
