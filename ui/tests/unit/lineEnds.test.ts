import { describe, expect, it } from 'vitest';
import {
  changedBySave,
  countLineEnds,
  countingReaders,
  keptLineEnd,
  lineEndOf,
  lineEndStore,
  mixedLineEndsText,
} from '../../app/state/lineEnds';
import type { TextReceiver } from '../../app/base/hostClient';

describe('the line ends of a file', () => {
  // [text, lf, crlf, cr, kept, changed by a save]
  it.each([
    ['', 0, 0, 0, 'LF', false],
    ['one line', 0, 0, 0, 'LF', false],
    ['a\nb\n', 2, 0, 0, 'LF', false],
    ['a\r\nb\r\n', 0, 2, 0, 'CRLF', false],
    ['a\r\nb\nc\r\n', 1, 2, 0, 'CRLF', true],
    ['a\nb\r\n', 1, 1, 0, 'LF', true],
    ['a\rb\rc', 0, 0, 2, 'CRLF', true],
    ['a\r\r\nb', 0, 1, 1, 'CRLF', true],
    ['ends in a return\r', 0, 0, 1, 'CRLF', true],
    ['\n\r', 1, 0, 1, 'LF', true],
  ])('%j: %i LF, %i CRLF, %i CR, kept as %s', (text, lf, crlf, cr, kept, changed) => {
    const counts = countLineEnds(text);
    expect(counts).toEqual({ lf, crlf, cr });
    expect(keptLineEnd(counts)).toBe(kept);
    expect(changedBySave(counts)).toBe(changed);
  });

  it('counts a CRLF split between two parts once, and a part read again from the start anew', async () => {
    const parts: [string, boolean, number?][] = [
      ['stale\n\n\n', true],
      ['a\r\nb\r', true],
      ['\nc\r', false],
      ['\r\nd\n', false],
      // A part the host found plain says how many line feeds it has.
      ['e\nf\n', false, 2],
    ];
    const received: string[] = [];
    const readers = countingReaders(
      async () => '',
      async (_path, receive: TextReceiver) => {
        for (const [part, first, lineFeeds] of parts) receive(part, first, lineFeeds);
      },
    );
    await readers.readTextFileInParts('/w/parts.txt', (part, first) => received.push(first ? `|${part}` : part));
    expect(received.join('')).toBe('|stale\n\n\n|a\r\nb\r\nc\r\r\nd\ne\nf\n');
    expect(lineEndStore.getState().mixedLineEnds['/w/parts.txt']).toEqual({
      counts: { lf: 3, crlf: 3, cr: 1 },
      savedAs: 'CRLF',
    });
  });

  it('a plain part after a part that ended in a carriage return completes the CRLF', async () => {
    const readers = countingReaders(
      async () => '',
      async (_path, receive: TextReceiver) => {
        receive('a\r', true);
        receive('\nb\n', false, 2);
      },
    );
    await readers.readTextFileInParts('/w/split.txt', () => {});
    // One CRLF and one LF: mixed.
    expect(lineEndStore.getState().mixedLineEnds['/w/split.txt']?.counts).toEqual({ lf: 1, crlf: 1, cr: 0 });
  });

  it('a file read again with one kind of line end has no notice any more', async () => {
    let text = 'a\r\nb\n';
    const readers = countingReaders(
      async () => text,
      async () => {},
    );
    await readers.readTextFile('/w/again.txt');
    expect(lineEndStore.getState().mixedLineEnds['/w/again.txt']).toBeDefined();
    text = 'a\nb\n';
    await readers.readTextFile('/w/again.txt');
    expect(lineEndStore.getState().mixedLineEnds['/w/again.txt']).toBeUndefined();
  });

  it('the line end of a text the editor holds is its first one', () => {
    expect(lineEndOf(['', 'no end here', 'x\r\ny'])).toBe('CRLF');
    expect(lineEndOf('a\nb')).toBe('LF');
    expect(lineEndOf(['\uFEFF', 'text'])).toBe('LF');
  });

  it('the notice names the kinds found and the one a save writes', () => {
    expect(mixedLineEndsText('a.txt', { counts: { lf: 1, crlf: 0, cr: 2 }, savedAs: 'CRLF' })).toBe(
      'a.txt has mixed line ends (1 LF, 2 CR). Saving writes CRLF at every line end.',
    );
  });
});
