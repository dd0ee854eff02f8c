// The page's own slice of the one store: the error banner, the unsaved-changes prompt, the
// tracked cursor, the sidebar width, whether settings finished loading, the notices about files
// on disk, and the status bar's passing message; with the named functions that change them.
import type { StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { uiStore, type PageState, type PageStore, type PendingClose } from './store';

export { createPageStore, initialPageState } from './store';
export type { CursorPosition, DiskNotice, PageState, PageStore, PendingClose } from './store';

/** The page's slice of the one store. */
export const pageStore: StoreApi<PageStore> = uiStore;

export function usePage<T>(selector: (state: PageState) => T): T {
  return useStore(pageStore, selector);
}

/** Shows one message in the error banner, replacing any earlier one. */
export function showBanner(message: string): void {
  pageStore.getState().showBanner(message);
}

export function clearBanner(): void {
  pageStore.getState().clearBanner();
}

export function setPendingClose(pendingClose: PendingClose | null): void {
  pageStore.getState().setPendingClose(pendingClose);
}

export function setCursor(line: number, column: number): void {
  pageStore.getState().setCursor(line, column);
}

export function setLargeFileShown(largeFileShown: boolean): void {
  pageStore.getState().setLargeFileShown(largeFileShown);
}

/** How long a message stays in the status bar. */
export const STATUS_MESSAGE_MS = 10000;

let messageTimer: ReturnType<typeof setTimeout> | null = null;

/** Shows `message` in the status bar for a while, in place of any earlier one. */
export function showStatusMessage(message: string): void {
  if (messageTimer !== null) clearTimeout(messageTimer);
  pageStore.getState().setStatusBarMessage(message);
  messageTimer = setTimeout(() => {
    messageTimer = null;
    pageStore.getState().setStatusBarMessage(null);
  }, STATUS_MESSAGE_MS);
}

export function clearStatusMessage(): void {
  if (messageTimer !== null) clearTimeout(messageTimer);
  messageTimer = null;
  pageStore.getState().setStatusBarMessage(null);
}
