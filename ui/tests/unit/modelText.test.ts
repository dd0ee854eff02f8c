import { describe, expect, it } from 'vitest';
import { TextInParts } from '../../app/modelText';

/** The text a model made from `parts` would hold, and its line count, as the model reads them. */
function built(parts: Array<[string, boolean]>) {
  const incoming = new TextInParts();
  for (const [part, first] of parts) incoming.receive(part, first);
  const length = incoming.length;
  const head = incoming.head;
  const { textBuffer } = (incoming.finish() as unknown as { create(eol: number): { textBuffer: TextBuffer } }).create(1);
  return { length, head, text: textBuffer.getLinesContent().join(textBuffer.getEOL()), lines: textBuffer.getLineCount(), bom: textBuffer.getBOM() };
}
interface TextBuffer {
  getLinesContent(): string[];
  getEOL(): string;
  getLineCount(): number;
  getBOM(): string;
}

describe('a text taken in parts', () => {
  // Each row: the parts as they arrive, and the whole text they make.
  it.each([
    { name: 'one part', parts: [['a\nb\n', true]], text: 'a\nb\n', lines: 3 },
    { name: 'a line across parts', parts: [['ab', true], ['c\nd', false]], text: 'abc\nd', lines: 2 },
    { name: 'CR LF split between parts', parts: [['a\r', true], ['\nb\r\n', false]], text: 'a\r\nb\r\n', lines: 3 },
    { name: 'a surrogate pair split between parts', parts: [['x\uD83D', true], ['\uDE42y', false]], text: 'x\u{1F642}y', lines: 1 },
    { name: 'a byte order mark', parts: [['\uFEFFa', true], ['\nb', false]], text: 'a\nb', lines: 2, bom: '\uFEFF' },
    { name: 'an empty text', parts: [['', true]], text: '', lines: 1 },
    { name: 'a start over drops what came before', parts: [['old\nold', true], ['new', true], ['\nline', false]], text: 'new\nline', lines: 2 },
  ] as Array<{ name: string; parts: Array<[string, boolean]>; text: string; lines: number; bom?: string }>)('$name', ({ parts, text, lines, bom }) => {
    const result = built(parts);
    expect(result).toMatchObject({ text, lines, bom: bom ?? '' });
    const lastStart = parts.map(([, first]) => first).lastIndexOf(true);
    const kept = parts.slice(lastStart);
    expect(result.length).toBe(kept.reduce((sum, [part]) => sum + part.length, 0));
    expect(result.head).toBe(kept[0][0]);
  });

  it('is taken once', () => {
    const incoming = new TextInParts();
    incoming.receive('a', true);
    incoming.finish();
    expect(() => incoming.receive('b', false)).toThrow();
  });
});
