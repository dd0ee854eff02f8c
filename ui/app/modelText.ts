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

/**
 * The component's builder, with a quicker way to find the lines of a chunk without a carriage
 * return, which is most text. The builder looks at each character in a script loop; here the
 * engine's own searches do it (indexOf for the line feeds, one regular expression for the
 * characters beyond basic ASCII), which took half the time per megabyte in the page. What it
 * records is what the builder records for the same chunk.
 */
class QuickLinesBuilder extends PieceTreeTextBufferBuilder {
  protected override _acceptChunk2(chunk: string): void {
    if (chunk.includes('\r')) {
      super._acceptChunk2(chunk);
      return;
    }
    const starts = [0];
    for (let at = chunk.indexOf('\n'); at !== -1; at = chunk.indexOf('\n', at + 1)) starts.push(at + 1);
    const last = starts[starts.length - 1];
    this.chunks.push(new StringBuffer(chunk, last < 65536 ? Uint16Array.from(starts) : Uint32Array.from(starts)));
    this.lf += starts.length - 1;
    if (BEYOND_BASIC_ASCII.test(chunk)) {
      this.isBasicASCII = false;
      if (!this.containsRTL) this.containsRTL = containsRTL(chunk);
      if (!this.containsUnusualLineTerminators) this.containsUnusualLineTerminators = containsUnusualLineTerminators(chunk);
    }
  }
}

export class TextInParts implements IncomingText {
  private builder: PieceTreeTextBufferBuilder = new QuickLinesBuilder();
  private finished = false;
  length = 0;
  head = '';

  readonly receive = (part: string, first: boolean): void => {
    if (this.finished) throw new Error('The text was already taken.');
    if (first) {
      this.builder = new QuickLinesBuilder();
      this.length = 0;
      // The first part's own string, which the model keeps anyway: no copy.
      this.head = part;
    }
    this.builder.acceptChunk(part);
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
