import { describe, expect, it } from 'vitest';
import { HostError } from '../../app/base/hostClient';
import { createOpenPaths } from '../../app/services/openPaths';
import type { FileNode } from '../../app/state/store';

// A small disk: folders list, files open, anything else is missing. Opening behaves as the
// page's documents do: a failure sets the banner, a success clears it.
function fixture(disk: Record<string, 'folder' | 'file'>) {
  const log: string[] = [];
  let banner: string | null = null;
  const { openPaths } = createOpenPaths({
    // As the host's list_dir: a file lists as a single node that is not a folder.
    listDir: async (path) => {
      if (!disk[path]) throw new HostError('No such file or directory (os error 2)', 'not_found');
      return { name: path, path, isDir: disk[path] === 'folder', children: [] } as unknown as FileNode;
    },
    showFolder: (path) => log.push(`folder ${path}`),
    openFile: async (path, options) => {
      expect(options).toEqual({ preview: false, reportMissing: true });
      if (disk[path] === 'file') {
        log.push(`tab ${path}`);
        banner = null;
      } else {
        banner = `${path.split('/').pop()}: No such file or directory (os error 2)`;
      }
    },
    bannerMessage: () => banner,
    showBanner: (message) => (banner = message),
  });
  return { openPaths, log, banner: () => banner };
}

describe('openPaths', () => {
  const disk = { '/w/a.txt': 'file', '/w/b.txt': 'file', '/p': 'folder', '/q': 'folder' } as const;

  it.each([
    ['files in order, the last one opened last', ['/w/b.txt', '/w/a.txt'], ['tab /w/b.txt', 'tab /w/a.txt'], null],
    ['of several folders the last wins', ['/p', '/q'], ['folder /q'], null],
    ['the folder first, then the files', ['/w/a.txt', '/p'], ['folder /p', 'tab /w/a.txt'], null],
    [
      'a missing path keeps its banner when a later file opens',
      ['/w/gone.txt', '/w/a.txt'],
      ['tab /w/a.txt'],
      'gone.txt: No such file or directory (os error 2)',
    ],
    ['anything but a list of strings is ignored', [42, null, '/w/a.txt'], ['tab /w/a.txt'], null],
  ])('%s', async (_name, payload, expected, banner) => {
    const page = fixture(disk);
    await page.openPaths(payload);
    expect(page.log).toEqual(expected);
    expect(page.banner()).toBe(banner);
  });

  it('ignores a payload that is not a list', async () => {
    const page = fixture(disk);
    await page.openPaths('/w/a.txt');
    expect(page.log).toEqual([]);
  });
});
