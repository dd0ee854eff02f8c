import { describe, expect, it } from 'vitest';
import { isLargeText, LARGE_FILE_CHARS, LARGE_WORKER_FILE_CHARS } from '../../app/base/largeFile';

describe('large-file mode threshold', () => {
  // Languages whose services read the whole document in a worker switch earlier than the rest.
  it.each([
    ['javascript', LARGE_WORKER_FILE_CHARS - 1, false],
    ['javascript', LARGE_WORKER_FILE_CHARS, true],
    ['typescript', LARGE_WORKER_FILE_CHARS, true],
    ['json', LARGE_WORKER_FILE_CHARS, true],
    ['html', LARGE_WORKER_FILE_CHARS, true],
    ['plaintext', LARGE_WORKER_FILE_CHARS, false],
    ['python', LARGE_WORKER_FILE_CHARS, false],
    ['plaintext', LARGE_FILE_CHARS - 1, false],
    ['plaintext', LARGE_FILE_CHARS, true],
    ['markdown', LARGE_FILE_CHARS, true],
  ])('%s with %i characters: large %s', (language, length, large) => {
    expect(isLargeText(length, language)).toBe(large);
  });
});
