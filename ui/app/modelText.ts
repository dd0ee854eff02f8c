// A document's text made ready for its model while the text is still arriving: each part's lines
// are found as the part comes, instead of all of them after the whole text is there. The editor
// component builds a model's text from parts itself (the way it reads files in chunks), but its
// public API takes only a whole string; its builder is used here directly.
import {
  PieceTreeTextBufferBuilder,
  type TextBufferFactory,
} from 'monaco-editor/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder';
import type { IncomingText } from './editorBridge';

export class TextInParts implements IncomingText {
  private builder = new PieceTreeTextBufferBuilder();
  private finished = false;
  length = 0;
  head = '';

  readonly receive = (part: string, first: boolean): void => {
    if (this.finished) throw new Error('The text was already taken.');
    if (first) {
      this.builder = new PieceTreeTextBufferBuilder();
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
    this.builder = new PieceTreeTextBufferBuilder();
    this.head = '';
    return factory;
  }
}
