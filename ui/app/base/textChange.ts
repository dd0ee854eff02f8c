// The one stretch in which a document's text and the text now on disk differ, so that a reload
// edits only that stretch: a file another program appends to (a log) then costs an edit of the
// lines it gained, where replacing the whole text cost a copy of the document per reload, kept
// for undo, and a pause of a quarter of a second per reload at 9 MB.

/** Replace the old text's `start` to `end` (UTF-16 offsets) with `text`. */
export interface TextChange {
  start: number;
  end: number;
  text: string;
}

const CARRIAGE_RETURN = 13;
const LINE_FEED = 10;
const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/**
 * What turns the text made of `pieces` (in order) into `text`: the stretch between their longest
 * common start and their longest common end, or null when they are the same. Neither end of the
 * stretch falls between the two characters of a line break (CR LF) or of a surrogate pair.
 */
export function changeBetween(pieces: readonly string[], text: string): TextChange | null {
  let oldLength = 0;
  for (const piece of pieces) oldLength += piece.length;

  // The common start: whole pieces are compared by the engine, the first unequal one by character.
  let prefix = 0;
  for (const piece of pieces) {
    if (text.startsWith(piece, prefix)) {
      prefix += piece.length;
      continue;
    }
    let same = 0;
    while (
      same < piece.length &&
      prefix + same < text.length &&
      piece.charCodeAt(same) === text.charCodeAt(prefix + same)
    )
      same += 1;
    prefix += same;
    break;
  }
  if (prefix === oldLength && prefix === text.length) return null;
  if (prefix > 0) {
    const last = text.charCodeAt(prefix - 1);
    if (last === CARRIAGE_RETURN || isHighSurrogate(last)) prefix -= 1;
  }

  // The common end, within what the common start left of the shorter text.
  const room = Math.min(oldLength, text.length) - prefix;
  let suffix = 0;
  for (let index = pieces.length - 1; index >= 0 && suffix < room; index -= 1) {
    const piece = pieces[index];
    if (suffix + piece.length <= room && text.endsWith(piece, text.length - suffix)) {
      suffix += piece.length;
      continue;
    }
    let same = 0;
    const limit = Math.min(piece.length, room - suffix);
    while (
      same < limit &&
      piece.charCodeAt(piece.length - 1 - same) === text.charCodeAt(text.length - suffix - 1 - same)
    )
      same += 1;
    suffix += same;
    break;
  }
  if (suffix > 0) {
    const first = text.charCodeAt(text.length - suffix);
    if (first === LINE_FEED || isLowSurrogate(first)) suffix -= 1;
  }
  return { start: prefix, end: oldLength - suffix, text: ownCopy(text.slice(prefix, text.length - suffix), text) };
}

/**
 * `slice` as a string of its own when it is a small part of `whole`: the engine's slices share the
 * characters of the string they were cut from, so a model keeping the few lines a log gained would
 * keep the whole text read from disk alive with them, one file's worth per reload.
 */
function ownCopy(slice: string, whole: string): string {
  return slice.length * 2 < whole.length ? (JSON.parse(JSON.stringify(slice)) as string) : slice;
}
