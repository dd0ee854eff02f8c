// A document's text made ready for its model while the text is still arriving: each part's lines
// are found as the part comes, instead of all of them after the whole text is there. The editor
// component builds a model's text from parts itself (the way it reads files in chunks), but its
// public API takes only a whole string; its builder is used here directly.
import { containsRTL, containsUnusualLineTerminators } from 'monaco-editor/base/common/strings';
import { StringBuffer } from 'monaco-editor/editor/common/model/pieceTreeTextBuffer/pieceTreeBase';
import {
  PieceTreeTextBufferBuilder,
  type TextBufferFactory,
} from 'monaco-editor/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder';
import type { IncomingText } from './editorBridge';

// Any character but a tab, a line break or a printable ASCII one.
const BEYOND_BASIC_ASCII = /[^\t\n\r\x20-\x7e]/;

/** Monaco's choice of array for a chunk's line starts: 16 bits while the last start fits. */
const lineStartsArray = (starts: ArrayLike<number>) =>
  starts[starts.length - 1] < 65536 ? Uint16Array.from(starts) : Uint32Array.from(starts);

/**
 * The line starts of a chunk the host found plain, with `lineFeeds` line feeds, into an array of
 * that size; null when the chunk has another number of them after all.
 */
function plainLineStarts(chunk: string, lineFeeds: number): Uint16Array | Uint32Array | null {
  const starts = new Uint32Array(lineFeeds + 1);
  let count = 1;
  for (let at = chunk.indexOf('\n'); at !== -1; at = chunk.indexOf('\n', at + 1)) {
    if (count > lineFeeds) return null;
    starts[count++] = at + 1;
  }
  if (count !== lineFeeds + 1) return null;
  return starts[lineFeeds] < 65536 ? Uint16Array.from(starts) : starts;
}

/**
 * The component's builder, with quicker ways to find the lines of a chunk without a carriage
 * return, which is most text. The builder looks at each character in a script loop; here the
 * engine's own searches do it (indexOf for the line feeds, one regular expression for the
 * characters beyond basic ASCII), which took half the time per megabyte in the page. A chunk the
 * host found plain needs neither the search for carriage returns nor the regular expression,
 * which were most of what was left. What it records is what the builder records for the same chunk.
 */
class QuickLinesBuilder extends PieceTreeTextBufferBuilder {
  /** The part being taken, when the host found it plain, and its number of line feeds. */
  plainPart: { text: string; lineFeeds: number } | null = null;

  protected override _acceptChunk2(chunk: string): void {
    // The builder hands on the part as it came, unless it joined a character held back from the
    // part before (a carriage return, half of a pair), which is then no longer the plain part.
    const plain = this.plainPart !== null && chunk.length === this.plainPart.text.length && chunk === this.plainPart.text;
    const plainStarts = plain ? plainLineStarts(chunk, this.plainPart!.lineFeeds) : null;
    if (plainStarts) {
      this.chunks.push(new StringBuffer(chunk, plainStarts));
      this.lf += plainStarts.length - 1;
      return;
    }
    if (chunk.includes('\r')) {
      super._acceptChunk2(chunk);
      return;
    }
    const starts = [0];
    for (let at = chunk.indexOf('\n'); at !== -1; at = chunk.indexOf('\n', at + 1)) starts.push(at + 1);
    this.chunks.push(new StringBuffer(chunk, lineStartsArray(starts)));
    this.lf += starts.length - 1;
    if (BEYOND_BASIC_ASCII.test(chunk)) {
      this.isBasicASCII = false;
      if (!this.containsRTL) this.containsRTL = containsRTL(chunk);
      if (!this.containsUnusualLineTerminators) this.containsUnusualLineTerminators = containsUnusualLineTerminators(chunk);
    }
  }
}

export class TextInParts implements IncomingText {
  private builder = new QuickLinesBuilder();
  private finished = false;
  length = 0;
  head = '';

  readonly receive = (part: string, first: boolean, plainLineFeeds?: number): void => {
    if (this.finished) throw new Error('The text was already taken.');
    if (first) {
      this.builder = new QuickLinesBuilder();
      this.length = 0;
      // The first part's own string, which the model keeps anyway: no copy.
      this.head = part;
    }
    const builder = this.builder;
    builder.plainPart = plainLineFeeds === undefined ? null : { text: part, lineFeeds: plainLineFeeds };
    try {
      builder.acceptChunk(part);
    } finally {
      builder.plainPart = null;
    }
    this.length += part.length;
  };

  /** What the model is made from; once only. */
  finish(): TextBufferFactory {
    this.finished = true;
    const factory = this.builder.finish();
    this.builder = new QuickLinesBuilder();
    this.head = '';
    return factory;
  }
}
