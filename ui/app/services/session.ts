// The tabs open at the last Quit: written when the window closes and opened
// again at the next start, beside the workspace the settings restore. The
// record lives in its own file in the configuration folder; settings.json
// keeps its format.
import type { StoreApi } from 'zustand/vanilla';
import type { OpenOptions } from './documents';
import * as host from '../base/hostClient';
import type { EditorTab, UiStore } from '../state/store';

/** Where the caret and the scroll of one document were. */
import type { SessionView } from '../state/editorBridge';

export type { SessionView };

export interface SessionTab extends SessionView {
  path: string;
  preview: boolean;
}

export interface SessionRecord {
  version: 1;
  tabs: SessionTab[];
  /** Index into `tabs` of the active tab, or -1. */
  active: number;
}

export interface SessionDeps {
  store: StoreApi<UiStore>;
  load: () => Promise<unknown>;
  save: (record: SessionRecord) => Promise<void>;
  /** Opens a file the way every document opens; false when it could not be read. */
  openFile: (path: string, options: OpenOptions) => Promise<boolean>;
  /** The editor's views by document path, once the editor is loaded. */
  views: () => Promise<ReadonlyMap<string, SessionView>>;
  /** Hands views to the editor, to be applied when their document is first shown. */
  seedViews: (views: ReadonlyMap<string, SessionView>) => Promise<void>;
  /** Where a record that could not be loaded is reported. */
  showBanner?: (message: string) => void;
}

/** The host sets aside a record it cannot read and says where it went. */
export const sessionUnreadableMessage = (reason: string) => `Could not reopen the last session's tabs: ${reason}`;

const TOP: SessionView = { line: 1, column: 1, scrollTop: 0, scrollLeft: 0 };

const whole = (value: unknown, min: number) =>
  typeof value === 'number' && Number.isFinite(value) && value >= min ? Math.floor(value) : min;

/** The record as stored, with anything malformed dropped rather than trusted. */
export function readSessionRecord(value: unknown): SessionRecord | null {
  if (typeof value !== 'object' || value === null) return null;
  const record = value as { version?: unknown; tabs?: unknown; active?: unknown };
  if (record.version !== 1 || !Array.isArray(record.tabs)) return null;
  const tabs: SessionTab[] = [];
  let active = -1;
  record.tabs.forEach((entry: unknown, index) => {
    if (typeof entry !== 'object' || entry === null) return;
    const tab = entry as Record<string, unknown>;
    if (typeof tab.path !== 'string' || !tab.path.startsWith('/')) return;
    if (index === record.active) active = tabs.length;
    tabs.push({
      path: tab.path,
      preview: tab.preview === true,
      line: whole(tab.line, 1),
      column: whole(tab.column, 1),
      scrollTop: whole(tab.scrollTop, 0),
      scrollLeft: whole(tab.scrollLeft, 0),
    });
  });
  return { version: 1, tabs, active };
}

/** The record for the open tabs; untitled documents have no file to come back to. */
export function sessionRecord(
  tabs: readonly EditorTab[],
  activeTabId: string | null,
  views: ReadonlyMap<string, SessionView>,
): SessionRecord {
  const kept = tabs.filter((tab) => tab.path !== '');
  return {
    version: 1,
    tabs: kept.map((tab) => ({ path: tab.path, preview: tab.preview, ...(views.get(tab.path) ?? TOP) })),
    active: kept.findIndex((tab) => tab.id === activeTabId),
  };
}

export function createSession(deps: SessionDeps) {
  const state = () => deps.store.getState();

  /** Writes the record for the tabs open now. */
  async function saveNow(): Promise<void> {
    const { tabs, workspace } = state();
    const views = tabs.length
      ? await deps.views().catch(() => new Map<string, SessionView>())
      : new Map<string, SessionView>();
    await deps.save(sessionRecord(state().tabs, workspace.activeTabId, views));
  }

  /**
   * Opens the tabs of the last session after the files they name: one that
   * cannot be read any more is left out without a word. Tabs the user (or the
   * command line) opened meanwhile stay, and keep the focus.
   */
  async function restore(): Promise<void> {
    let record: SessionRecord | null;
    try {
      record = readSessionRecord(await deps.load());
    } catch (error) {
      deps.showBanner?.(sessionUnreadableMessage(host.errorText(error)));
      return;
    }
    if (!record || record.tabs.length === 0) return;
    await deps.seedViews(new Map(record.tabs.map((tab) => [tab.path, tab])));
    const restored = new Set<string>();
    let active: string | null = null;
    for (const [index, tab] of record.tabs.entries()) {
      if (state().tabs.some((open) => open.id === tab.path || open.path === tab.path)) continue;
      // In order, each read as any opening reads, its version remembered for the first save.
      if (!(await deps.openFile(tab.path, { preview: tab.preview, restoring: true }))) continue;
      restored.add(tab.path);
      if (index === record.active) active = tab.path;
    }
    const now = state().workspace.activeTabId;
    if (now !== null && !restored.has(now)) return;
    const last =
      state()
        .tabs.filter((tab) => restored.has(tab.id))
        .at(-1)?.id ?? null;
    const shown = active ?? last;
    if (shown !== null) state().setActiveTab(shown);
  }

  return { saveNow, restore };
}

/** A tab closed in this run, to be opened again where it was. */
interface ClosedTab {
  path: string;
  index: number;
  /** Its caret and scroll when it closed, once the editor has said. */
  view: SessionView | null;
}

export interface ClosedTabsDeps {
  store: StoreApi<UiStore>;
  openFile: (path: string, options: OpenOptions) => Promise<boolean>;
  views: () => Promise<ReadonlyMap<string, SessionView>>;
  seedViews: (views: ReadonlyMap<string, SessionView>) => Promise<void>;
}

/** How many closed tabs Reopen Closed Tab can bring back. */
export const CLOSED_TABS_KEPT = 50;

/**
 * Reopen Closed Tab: remembers the tabs of files closed in this run, last closed first, and opens
 * the last one again in its place with its caret and scroll. A tab that leaves the strip while
 * the strip shrinks was closed; one replaced by another preview, or renamed, was not. Untitled
 * documents have no file to come back to.
 */
export function createClosedTabs(deps: ClosedTabsDeps) {
  const closed: ClosedTab[] = [];

  function noteClosed(tabs: readonly EditorTab[], previous: readonly EditorTab[]): void {
    if (tabs.length >= previous.length) return;
    const still = new Set(tabs.map((tab) => tab.id));
    previous.forEach((tab, index) => {
      if (tab.path === '' || still.has(tab.id)) return;
      const entry: ClosedTab = { path: tab.path, index, view: null };
      closed.push(entry);
      // The editor keeps the view of a document it has shown until the document opens again.
      void deps.views().then(
        (views) => (entry.view = views.get(tab.path) ?? null),
        () => {},
      );
    });
    if (closed.length > CLOSED_TABS_KEPT) closed.splice(0, closed.length - CLOSED_TABS_KEPT);
  }

  function start(): () => void {
    return deps.store.subscribe((state, previous) => {
      if (state.tabs !== previous.tabs) noteClosed(state.tabs, previous.tabs);
    });
  }

  /** Opens the last closed tab that is not open again already; false when there is none or it cannot be read. */
  async function reopen(): Promise<boolean> {
    const isOpen = (path: string) => deps.store.getState().tabs.some((tab) => tab.path === path);
    let entry = closed.pop();
    while (entry && isOpen(entry.path)) entry = closed.pop();
    if (!entry) return false;
    if (entry.view) await deps.seedViews(new Map([[entry.path, entry.view]]));
    if (!(await deps.openFile(entry.path, { preview: false }))) return false;
    const tab = deps.store.getState().tabs.find((open) => open.path === entry.path);
    if (tab) deps.store.getState().moveTab(tab.id, entry.index);
    return true;
  }

  return { start, reopen };
}

export type ClosedTabs = ReturnType<typeof createClosedTabs>;
