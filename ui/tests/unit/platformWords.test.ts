import { describe, expect, it } from 'vitest';
import { desktopFamily, revealLabel } from '../../app/base/platformWords';

describe('revealLabel', () => {
  it.each([
    [
      'WebKitGTK on Linux',
      'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15',
      'Show in Files',
    ],
    [
      'Chromium on Linux',
      'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/138.0.0.0 Safari/537.36',
      'Show in Files',
    ],
    [
      'WKWebView on macOS',
      'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)',
      'Reveal in Finder',
    ],
    ['no user agent', '', 'Show in Files'],
  ])('%s', (_name, userAgent, label) => {
    expect(revealLabel(desktopFamily(userAgent))).toBe(label);
  });
});
