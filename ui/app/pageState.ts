// The page's own slice of the one store: the error banner, the unsaved-changes prompt, the
// tracked cursor, the sidebar width, whether settings finished loading, the notices about files
// on disk, and the status bar's passing message; with the named functions that change them.
import type { StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { uiStore, type PageState, type PendingClose } from './store';

export { initialPageState } from './store';
export type { CursorPosition, DiskNotice, PageState, PendingClose } from './store';

/** The page's slice of the one store. */
export const pageStore: StoreApi<PageState> = uiStore;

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

/** How long a message stays in the status bar. */
export const STATUS_MESSAGE_MS = 10000;

let messageTimer: ReturnType<typeof setTimeout> | null = null;

/** Shows `message` in the status bar for a while, in place of any earlier one. */
export function showStatusMessage(message: string): void {
  if (messageTimer !== null) clearTimeout(messageTimer);
  pageStore.setState({ statusBarMessage: message });
  messageTimer = setTimeout(() => {
    messageTimer = null;
    pageStore.setState({ statusBarMessage: null });
  }, STATUS_MESSAGE_MS);
}

export function clearStatusMessage(): void {
  if (messageTimer !== null) clearTimeout(messageTimer);
  messageTimer = null;
  if (pageStore.getState().statusBarMessage !== null) pageStore.setState({ statusBarMessage: null });
}
