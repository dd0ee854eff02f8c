import { describe, expect, it } from 'vitest';
import { changeBetween } from '../../app/base/textChange';

const apply = (old: string, change: { start: number; end: number; text: string } | null) =>
  change === null ? old : old.slice(0, change.start) + change.text + old.slice(change.end);

describe('the stretch a reload changes', () => {
  // Each row: the document's text as its pieces, the text on disk, and the change expected.
  it.each([
    {
      name: 'a line appended',
      pieces: ['one\n', 'two\n'],
      disk: 'one\ntwo\nthree\n',
      change: { start: 8, end: 8, text: 'three\n' },
    },
    {
      name: 'a line put first',
      pieces: ['one\ntwo\n'],
      disk: 'zero\none\ntwo\n',
      change: { start: 0, end: 0, text: 'zero\n' },
    },
    {
      name: 'a word changed inside a piece',
      pieces: ['ab', 'cdef', 'gh'],
      disk: 'abcXefgh',
      change: { start: 3, end: 4, text: 'X' },
    },
    { name: 'lines taken out', pieces: ['a\n', 'b\n', 'c\n'], disk: 'a\nc\n', change: { start: 2, end: 4, text: '' } },
    { name: 'all of it replaced', pieces: ['abc'], disk: 'xyz', change: { start: 0, end: 3, text: 'xyz' } },
    { name: 'emptied', pieces: ['abc'], disk: '', change: { start: 0, end: 3, text: '' } },
    { name: 'filled from empty', pieces: [], disk: 'new', change: { start: 0, end: 0, text: 'new' } },
    { name: 'the same text', pieces: ['same ', 'text'], disk: 'same text', change: null },
    { name: 'a repeated letter added', pieces: ['aaa'], disk: 'aaaa', change: { start: 3, end: 3, text: 'a' } },
    // A line break CR LF is never split: the stretch takes both characters.
    {
      name: 'a line feed after a carriage return',
      pieces: ['a\r'],
      disk: 'a\r\n',
      change: { start: 1, end: 2, text: '\r\n' },
    },
    {
      name: 'a carriage return before a line feed',
      pieces: ['a\nb'],
      disk: 'a\r\nb',
      change: { start: 1, end: 2, text: '\r\n' },
    },
    // Nor a surrogate pair: U+1F642 and U+1F643 share their first half.
    {
      name: 'one emoji for another',
      pieces: ['x\u{1F642}y'],
      disk: 'x\u{1F643}y',
      change: { start: 1, end: 3, text: '\u{1F643}' },
    },
    {
      name: 'pieces that end inside the stretch',
      pieces: ['ab', 'c', 'de'],
      disk: 'abXYde',
      change: { start: 2, end: 3, text: 'XY' },
    },
  ])('$name', ({ pieces, disk, change }) => {
    const found = changeBetween(pieces, disk);
    expect(found).toEqual(change);
    expect(apply(pieces.join(''), found)).toBe(disk);
  });

  it('takes a large text by its pieces and finds the few lines appended at its end', () => {
    const pieces = Array.from({ length: 10 }, (_, i) => `${String(i).repeat(1 << 20)}\n`);
    const old = pieces.join('');
    const disk = `${old}a new line\n`;
    expect(changeBetween(pieces, disk)).toEqual({ start: old.length, end: old.length, text: 'a new line\n' });
  });
});
