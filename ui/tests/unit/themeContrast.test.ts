import { describe, expect, it } from 'vitest';
import { emberTheme, paperTheme } from '../../app/base/themes';

// The contrast ratio of two opaque colours "#rrggbb", as WCAG defines it.
function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((at) => {
    const c = parseInt(hex.slice(at, at + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function contrast(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

describe.each([
  ['ember', emberTheme],
  ['paper', paperTheme],
])('the %s editor theme', (_name, theme) => {
  const backgrounds = [theme.colors['editor.background'], theme.colors['editor.lineHighlightBackground']];
  const texts = [
    ...theme.rules
      .filter((rule) => rule.foreground)
      .map((rule) => [`token "${rule.token}"`, `#${rule.foreground}`] as const),
    ...[
      'editor.foreground',
      'editorLineNumber.foreground',
      'editorLineNumber.activeForeground',
      'editorLineNumber.dimmedForeground',
    ].map((key) => [key, theme.colors[key]] as const),
  ];

  it.each(texts)('%s reads at 4.5:1 on the editor and on the current line', (_what, colour) => {
    for (const background of backgrounds) expect(contrast(colour!, background!)).toBeGreaterThanOrEqual(4.5);
  });

  it('colours only what its own rules say, and fades no text', () => {
    // Inherited rules would show colours this test never saw.
    expect(theme.inherit).toBe(false);
    expect(theme.colors['editorUnnecessaryCode.opacity']).toMatch(/ff$/i);
  });
});
