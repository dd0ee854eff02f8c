import { describe, expect, it } from 'vitest';
import { PieceTreeTextBufferBuilder } from 'monaco-editor/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder';
import { TextInParts } from '../../app/editor/modelText';

/** The text a model made from `parts` would hold, and its line count, as the model reads them. */
function built(parts: Array<[string, boolean]>) {
  const incoming = new TextInParts();
  for (const [part, first] of parts) incoming.receive(part, first);
  const length = incoming.length;
  const head = incoming.head;
  const { textBuffer } = (incoming.finish() as unknown as { create(eol: number): { textBuffer: TextBuffer } }).create(
    1,
  );
  return {
    length,
    head,
    text: textBuffer.getLinesContent().join(textBuffer.getEOL()),
    lines: textBuffer.getLineCount(),
    bom: textBuffer.getBOM(),
  };
}
interface TextBuffer {
  getLinesContent(): string[];
  getEOL(): string;
  getLineCount(): number;
  getBOM(): string;
}

/** What the host tells of a part: its line feeds when it holds only tabs, line feeds and printable ASCII. */
const plainLineFeeds = (part: string) => (/^[\t\n\x20-\x7e]*$/.test(part) ? part.split('\n').length - 1 : undefined);

describe('a text taken in parts', () => {
  // Each row: the parts as they arrive, and the whole text they make.
  it.each([
    { name: 'one part', parts: [['a\nb\n', true]], text: 'a\nb\n', lines: 3 },
    {
      name: 'a line across parts',
      parts: [
        ['ab', true],
        ['c\nd', false],
      ],
      text: 'abc\nd',
      lines: 2,
    },
    {
      name: 'CR LF split between parts',
      parts: [
        ['a\r', true],
        ['\nb\r\n', false],
      ],
      text: 'a\r\nb\r\n',
      lines: 3,
    },
    {
      name: 'a surrogate pair split between parts',
      parts: [
        ['x\uD83D', true],
        ['\uDE42y', false],
      ],
      text: 'x\u{1F642}y',
      lines: 1,
    },
    {
      name: 'a byte order mark',
      parts: [
        ['\uFEFFa', true],
        ['\nb', false],
      ],
      text: 'a\nb',
      lines: 2,
      bom: '\uFEFF',
    },
    { name: 'an empty text', parts: [['', true]], text: '', lines: 1 },
    {
      name: 'a start over drops what came before',
      parts: [
        ['old\nold', true],
        ['new', true],
        ['\nline', false],
      ],
      text: 'new\nline',
      lines: 2,
    },
  ] as Array<{ name: string; parts: Array<[string, boolean]>; text: string; lines: number; bom?: string }>)(
    '$name',
    ({ parts, text, lines, bom }) => {
      const result = built(parts);
      expect(result).toMatchObject({ text, lines, bom: bom ?? '' });
      const lastStart = parts.map(([, first]) => first).lastIndexOf(true);
      const kept = parts.slice(lastStart);
      expect(result.length).toBe(kept.reduce((sum, [part]) => sum + part.length, 0));
      expect(result.head).toBe(kept[0][0]);
    },
  );

  // Each row: parts whose lines are found the quick way, or the builder's own way where a part has
  // a carriage return. What the model is made from must be what the editor's builder makes.
  const longLines = `${'x'.repeat(40000)}\n${'y'.repeat(40000)}\nz`;
  it.each([
    { name: 'line feeds only', parts: ['one\ntwo\n', 'three'] },
    { name: 'no line break', parts: ['just one line'] },
    { name: 'tabs and printable ASCII', parts: ['\tif (a) {\n\t\treturn ~b;\n}'] },
    { name: 'a letter beyond ASCII', parts: ['plain\n', 'caf\u00e9\n'] },
    { name: 'a control character', parts: ['bell\u0007\n'] },
    { name: 'the delete character', parts: ['rub\u007f\n'] },
    { name: 'right-to-left text', parts: ['a\n\u05e9\u05dc\u05d5\u05dd\n'] },
    { name: 'an unusual line terminator', parts: ['a\u2028b\nc'] },
    { name: 'offsets past 65535', parts: [longLines, longLines] },
    { name: 'parts with and without carriage returns', parts: ['a\nb', 'c\r\nd\re', '\nf\n'] },
    { name: 'a carriage return ending a part', parts: ['a\n\r', '\nb\n'] },
    { name: 'a surrogate pair split between parts', parts: ['x\n\uD83D', '\uDE42\ny'] },
    { name: 'a byte order mark', parts: ['\uFEFFa\n', 'b'] },
    { name: 'empty parts', parts: ['', 'a\n', ''] },
    { name: 'plain parts after one ending in a carriage return', parts: ['a\r', 'b\nc', 'd\n'] },
    { name: 'plain parts after half of a pair', parts: ['a\uD83D', '\uDE42b\n', 'c\nd'] },
  ])('reads $name as the editor would, told by the host which parts are plain or not', ({ parts }) => {
    for (const told of [false, true]) {
      const incoming = new TextInParts();
      const editors = new PieceTreeTextBufferBuilder();
      parts.forEach((part, index) => {
        incoming.receive(part, index === 0, told ? plainLineFeeds(part) : undefined);
        editors.acceptChunk(part);
      });
      expect(incoming.finish(), told ? 'told' : 'not told').toStrictEqual(editors.finish());
    }
  });

  // A count that does not match the part is not taken on trust.
  it.each([
    { name: 'too few', parts: ['a\nb\nc'], told: [1] },
    { name: 'too many', parts: ['a\nb'], told: [3] },
    { name: 'none where there is one', parts: ['x', 'a\n'], told: [0, 0] },
  ])('reads a part told $name line feeds as the editor would', ({ parts, told }) => {
    const incoming = new TextInParts();
    const editors = new PieceTreeTextBufferBuilder();
    parts.forEach((part, index) => {
      incoming.receive(part, index === 0, told[index]);
      editors.acceptChunk(part);
    });
    expect(incoming.finish()).toStrictEqual(editors.finish());
  });

  it('is taken once', () => {
    const incoming = new TextInParts();
    incoming.receive('a', true);
    incoming.finish();
    expect(() => incoming.receive('b', false)).toThrow();
  });
});
