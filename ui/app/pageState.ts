// State owned by the page's views rather than the shared store: the error
// banner, the unsaved-changes prompt, the tracked cursor, the sidebar width
// and whether settings finished loading.
import { createStore } from 'zustand/vanilla';
import { useStore } from 'zustand';

export interface PendingClose {
  kind: 'tab' | 'window';
  tabId: string;
}

export interface CursorPosition {
  line: number;
  column: number;
}

/** What is known about an open file's state on disk that the user should hear about. */
export type DiskNotice = 'changed' | 'deleted';

export interface PageState {
  bannerMessage: string | null;
  pendingClose: PendingClose | null;
  /** True while a save started from the unsaved-changes prompt runs. */
  promptBusy: boolean;
  cursor: CursorPosition;
  sidebarWidth: number;
  settingsLoaded: boolean;
  /** By path: a dirty tab's file changed on disk, or an open file is gone. */
  diskNotices: Record<string, DiskNotice>;
  /** A save refused because the file changed on disk; the question asked about it. */
  saveConflict: { tabId: string } | null;
  /** True while the editor shows a document opened in large-file mode. */
  largeFileShown: boolean;
}

export function initialPageState(): PageState {
  return {
    bannerMessage: null,
    pendingClose: null,
    promptBusy: false,
    cursor: { line: 1, column: 1 },
    sidebarWidth: 268,
    settingsLoaded: false,
    diskNotices: {},
    saveConflict: null,
    largeFileShown: false,
  };
}

export const pageStore = createStore<PageState>()(() => initialPageState());

export function usePage<T>(selector: (state: PageState) => T): T {
  return useStore(pageStore, selector);
}

/** Shows one message in the error banner, replacing any earlier one. */
export function showBanner(message: string): void {
  pageStore.setState({ bannerMessage: message });
}

export function clearBanner(): void {
  if (pageStore.getState().bannerMessage !== null) pageStore.setState({ bannerMessage: null });
}

export function setPendingClose(pendingClose: PendingClose | null): void {
  pageStore.setState({ pendingClose });
}

export function setCursor(line: number, column: number): void {
  const cursor = pageStore.getState().cursor;
  if (cursor.line !== line || cursor.column !== column) pageStore.setState({ cursor: { line, column } });
}

export function setLargeFileShown(largeFileShown: boolean): void {
  if (pageStore.getState().largeFileShown !== largeFileShown) pageStore.setState({ largeFileShown });
}
