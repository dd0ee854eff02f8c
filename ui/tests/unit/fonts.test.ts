import { describe, expect, it } from 'vitest';
import { fontStack } from '../../app/base/fonts';

describe('fontStack', () => {
  it.each([
    ['JetBrains Mono', '"JetBrains Mono", monospace'],
    ['Menlo', '"Menlo", "DejaVu Sans Mono", "Bitstream Vera Sans Mono", "JetBrains Mono", monospace'],
    ['SF Mono', '"SF Mono", "Noto Sans Mono", "DejaVu Sans Mono", "JetBrains Mono", monospace'],
    ['Source Code Pro', '"Source Code Pro", "JetBrains Mono", monospace'],
    // Generic families stay unquoted, or they would name a face called "monospace".
    ['ui-monospace', 'ui-monospace, monospace, "JetBrains Mono"'],
    // A face typed into the settings file by hand cannot break out of its quotes.
    ['Evil", serif; x: "', '"Evil\\", serif; x: \\"", "JetBrains Mono", monospace'],
    ['', '"JetBrains Mono", monospace'],
  ])('%j gives %s', (choice, stack) => {
    expect(fontStack(choice)).toBe(stack);
  });
});
