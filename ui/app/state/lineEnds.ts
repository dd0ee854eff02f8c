// A document's line end, as the status bar shows it, and the notice given when a file opens with
// line ends of more than one kind. The editor keeps one kind of line end per document: it reads a
// file's text with all of its line ends changed to the kind most of them are (CRLF when more than
// half of them hold a carriage return, else LF), and a save writes that kind everywhere. The
// counts are taken from the text as the host reads it, before the editor changes any of it.
import type { StoreApi } from 'zustand/vanilla';
import {
  uiStore,
  type LineEnd,
  type LineEndCounts,
  type LineEndsActions,
  type LineEndsState,
  type MixedLineEnds,
} from './store';
import { useStore } from 'zustand';
import type { DocumentText, TextReceiver } from '../base/hostClient';

export type { LineEnd, LineEndCounts, MixedLineEnds } from './store';

/** The line end a document with these line ends is kept and saved with: the editor's own rule. */
export function keptLineEnd({ lf, crlf, cr }: LineEndCounts): LineEnd {
  const all = lf + crlf + cr;
  // No line end at all: the editor's default on this platform.
  if (all === 0) return 'LF';
  return cr + crlf > all / 2 ? 'CRLF' : 'LF';
}

/** True when a save writes line ends other than some the file has. */
export function changedBySave(counts: LineEndCounts): boolean {
  const kept = keptLineEnd(counts);
  return counts.cr > 0 || (kept === 'LF' ? counts.crlf > 0 : counts.lf > 0);
}

/** Counts line ends in a text that arrives in parts, a CRLF split between two parts included. */
export class LineEndCounter {
  counts: LineEndCounts = { lf: 0, crlf: 0, cr: 0 };
  /** The part before ended with a carriage return, not yet known to be half of a CRLF. */
  private pendingCr = false;

  pendingCarriageReturn(): boolean {
    return this.pendingCr;
  }

  take(part: string, first = false): void {
    if (first) {
      this.counts = { lf: 0, crlf: 0, cr: 0 };
      this.pendingCr = false;
    }
    if (part.length === 0) return;
    let from = 0;
    if (this.pendingCr) {
      this.pendingCr = false;
      if (part.startsWith('\n')) {
        this.counts.crlf += 1;
        from = 1;
      } else {
        this.counts.cr += 1;
      }
    }
    const returns = part.indexOf('\r', from);
    if (returns < 0) {
      // Most text: the engine's own search counts the line feeds.
      for (let at = part.indexOf('\n', from); at !== -1; at = part.indexOf('\n', at + 1)) this.counts.lf += 1;
      return;
    }
    for (let at = from; at < part.length; at += 1) {
      const code = part.charCodeAt(at);
      if (code === 10) this.counts.lf += 1;
      else if (code === 13) {
        if (at + 1 === part.length) this.pendingCr = true;
        else if (part.charCodeAt(at + 1) === 10) {
          this.counts.crlf += 1;
          at += 1;
        } else this.counts.cr += 1;
      }
    }
  }

  /** The counts of the whole text, once its last part was taken. */
  finish(): LineEndCounts {
    if (this.pendingCr) {
      this.pendingCr = false;
      this.counts.cr += 1;
    }
    return this.counts;
  }
}

export function countLineEnds(text: string): LineEndCounts {
  const counter = new LineEndCounter();
  counter.take(text, true);
  return counter.finish();
}

/**
 * The line end of a document the editor holds: every line end in it is of one kind, so the first
 * one tells. A document without any has the default.
 */
export function lineEndOf(text: DocumentText): LineEnd {
  const pieces = typeof text === 'string' ? [text] : text;
  for (let index = 0; index < pieces.length; index += 1) {
    const piece = pieces[index];
    const at = piece.search(/[\r\n]/);
    if (at < 0) continue;
    return piece.charCodeAt(at) === 13 ? 'CRLF' : 'LF';
  }
  return 'LF';
}

/** The files with mixed line ends: their slice of the page's one store. */
export const lineEndStore: StoreApi<LineEndsState & LineEndsActions> = uiStore;

export function useMixedLineEnds(path: string): MixedLineEnds | null {
  return useStore(lineEndStore, (state) => (path ? (state.mixedLineEnds[path] ?? null) : null));
}

function setMixed(path: string, entry: MixedLineEnds | null): void {
  const mixed = { ...lineEndStore.getState().mixedLineEnds };
  if (entry) mixed[path] = entry;
  else if (path in mixed) delete mixed[path];
  else return;
  lineEndStore.getState().setMixedLineEnds(mixed);
}

export function dismissMixedLineEnds(path: string): void {
  setMixed(path, null);
}

/** Notes what a file read for opening holds; a read of the file that started again replaces it. */
function noteRead(path: string, counts: LineEndCounts): void {
  setMixed(path, changedBySave(counts) ? { counts, savedAs: keptLineEnd(counts) } : null);
}

/** The readers a document is opened with, counting the line ends of what they read on the way. */
export function countingReaders(
  readTextFile: (path: string) => Promise<string>,
  readTextFileInParts: (path: string, receive: TextReceiver) => Promise<void>,
) {
  return {
    readTextFile: async (path: string) => {
      const text = await readTextFile(path);
      noteRead(path, countLineEnds(text));
      return text;
    },
    readTextFileInParts: async (path: string, receive: TextReceiver) => {
      const counter = new LineEndCounter();
      await readTextFileInParts(path, (part, first, plainLineFeeds) => {
        // A part the host found plain has line feeds only, and it says how many.
        if (plainLineFeeds !== undefined && !counter.pendingCarriageReturn()) {
          if (first) counter.take('', true);
          counter.counts.lf += plainLineFeeds;
        } else counter.take(part, first);
        receive(part, first, plainLineFeeds);
      });
      noteRead(path, counter.finish());
    },
  };
}

/** What the notice says of a file whose line ends a save changes. */
export function mixedLineEndsText(name: string, { counts, savedAs }: MixedLineEnds): string {
  const kinds = (
    [
      [counts.lf, 'LF'],
      [counts.crlf, 'CRLF'],
      [counts.cr, 'CR'],
    ] as const
  ).filter(([count]) => count > 0);
  const has =
    kinds.length === 1
      ? `${name} has ${kinds[0][1]} line ends.`
      : `${name} has mixed line ends (${kinds.map(([count, kind]) => `${count} ${kind}`).join(', ')}).`;
  return `${has} Saving writes ${savedAs} at every line end.`;
}
