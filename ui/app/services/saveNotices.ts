// What the page said about a document's saving that a successful save makes untrue: an earlier
// save's failure in the banner, and the notice of the line ends a save would change.
import type { StoreApi } from 'zustand/vanilla';
import { dismissMixedLineEnds } from '../state/lineEnds';
import type { PageStore } from '../state/pageState';

/**
 * A save of the document named `name`, at `path` before the save (Save As may move it), reached
 * the disk. Only that document's save failure is cleared: a banner about anything else stays.
 */
export function afterSuccessfulSave(page: StoreApi<PageStore>, name: string, path: string): void {
  if (page.getState().bannerMessage?.startsWith(`Could not save ${name}: `)) page.getState().clearBanner();
  if (path) dismissMixedLineEnds(path);
}

/**
 * How the banner is announced: the recovery notice that only reports what came back, politely;
 * anything else (a failure, damaged recovery files skipped) interrupts.
 */
export function bannerRole(message: string): 'status' | 'alert' {
  return /^Recovered [^.]*\.$/.test(message) ? 'status' : 'alert';
}
