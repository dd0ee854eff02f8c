// A document's text made ready for its model while the text is still arriving: each part's lines
// are found as the part comes, instead of all of them after the whole text is there. The editor
// component builds a model's text from parts itself (the way it reads files in chunks), but its
// public API takes only a whole string; its builder is reached through the module of its private parts.
import type { IncomingText } from '../state/editorBridge';
import { createLineBuilder, type LineBuilder, type ModelValue } from './monacoInternals';

export class TextInParts implements IncomingText {
  private builder: LineBuilder = createLineBuilder();
  private finished = false;
  length = 0;
  head = '';

  readonly receive = (part: string, first: boolean, plainLineFeeds?: number): void => {
    if (this.finished) throw new Error('The text was already taken.');
    if (first) {
      this.builder = createLineBuilder();
      this.length = 0;
      // The first part's own string, which the model keeps anyway: no copy.
      this.head = part;
    }
    this.builder.accept(part, plainLineFeeds);
    this.length += part.length;
  };

  /** What the model is made from; once only. */
  finish(): ModelValue {
    this.finished = true;
    const value = this.builder.finish();
    this.builder = createLineBuilder();
    this.head = '';
    return value;
  }
}
