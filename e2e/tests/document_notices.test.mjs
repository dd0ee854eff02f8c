// What the real window tells about the active document: the line end in the status bar, the notice
// for a file with line ends that a save changes (with the text read from the host in parts), the
// changed-on-disk notice's buttons beside the minimap, and a save failure that goes once a later
// save succeeds.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { pressKeys } from '../lib/x11.mjs';

let xvfb;
let app;
let folders;

// Past one part of the host's answer (1 MiB), every line in CRLF but one.
const BIG_LINES = 60000;
const big = Array.from({ length: BIG_LINES }, (_, i) => `line ${i} of a long file\r\n`);
big[30000] = 'the one line that ends in LF alone\n';

before(async () => {
  xvfb = await startXvfb();
  folders = scratchFolders();
  writeFileSync(join(folders.work, 'mixed.txt'), 'one\r\ntwo\nthree\r\n');
  writeFileSync(join(folders.work, 'big.txt'), big.join(''));
  writeFileSync(join(folders.work, 'dos.txt'), 'a\r\nb\r\n');
  writeFileSync(
    join(folders.work, 'wide.txt'),
    Array.from({ length: 80 }, (_, i) => `row ${i} ${'text '.repeat(40)}`).join('\n'),
  );
  mkdirSync(join(folders.work, 'sub'));
  writeFileSync(join(folders.work, 'sub', 'doc.txt'), 'doc\n');
  const paths = ['mixed.txt', 'big.txt', 'dos.txt', 'wide.txt', 'sub/doc.txt'].map((name) => join(folders.work, name));
  app = await launchApp({ display: xvfb.display, folders, args: paths });
  await app.waitFor(() => document.querySelectorAll('.tab').length === 5);
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const show = async (name) => {
  await app.showTab(name);
};
const lineEnd = () => app.run(() => document.querySelector('.status-line-end')?.textContent ?? null);
const notice = () => app.run(() => document.querySelector('.line-end-notice span')?.textContent ?? null);

describe('line ends in the real window', () => {
  const CASES = [
    ['mixed.txt', 'CRLF', 'mixed.txt has mixed line ends (1 LF, 2 CRLF). Saving writes CRLF at every line end.'],
    [
      'big.txt',
      'CRLF',
      `big.txt has mixed line ends (1 LF, ${BIG_LINES - 1} CRLF). Saving writes CRLF at every line end.`,
    ],
    ['dos.txt', 'CRLF', null],
    ['wide.txt', 'LF', null],
  ];
  for (const [name, shown, said] of CASES) {
    it(`${name}: ${shown}${said ? ', and a notice' : ''}`, async () => {
      await show(name);
      await app
        .waitFor((s) => document.querySelector('.status-line-end')?.textContent === s, 10000, shown)
        .catch(() => {});
      assert.equal(await lineEnd(), shown);
      assert.equal(await notice(), said);
    });
  }

  it('a save writes one kind of line end, and the notice goes', async () => {
    await show('mixed.txt');
    pressKeys(xvfb.display, 'ctrl+s');
    await app.waitFor(() => !document.querySelector('.line-end-notice'));
    assert.equal(readFileSync(join(folders.work, 'mixed.txt'), 'utf8'), 'one\r\ntwo\r\nthree\r\n');
  });
});

describe('the changed-on-disk notice in the real window', () => {
  it('shows its buttons above the minimap', async () => {
    await show('wide.txt');
    await app.waitFor(() => !!document.querySelector('.monaco-editor .minimap canvas'));
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+End', 'x');
    await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'));
    execFileSync('sh', ['-c', 'echo EXTERNAL >> wide.txt'], { cwd: folders.work });
    await app.waitFor(() => !!document.querySelector('.disk-notice-changed'));
    const covered = await app.run(() =>
      ['.disk-notice-reload', '.disk-notice-keep'].flatMap((selector) => {
        const button = document.querySelector(selector);
        const box = button.getBoundingClientRect();
        const middle = (box.top + box.bottom) / 2;
        return [box.left + 4, (box.left + box.right) / 2, box.right - 4]
          .filter((x) => !button.contains(document.elementFromPoint(x, middle)))
          .map((x) => `${button.textContent} at ${Math.round(x)}: ${document.elementFromPoint(x, middle)?.className}`);
      }),
    );
    assert.deepEqual(covered, []);
  });
});

describe('a save failure in the real window', () => {
  it('leaves the banner once a later save succeeds', async () => {
    await show('doc.txt');
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+End', 'y');
    await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'));
    rmSync(join(folders.work, 'sub'), { recursive: true });
    await app.waitFor(() => !!document.querySelector('.disk-notice-deleted'));
    pressKeys(xvfb.display, 'ctrl+s');
    const failure = await app.waitFor(() => document.querySelector('.open-error')?.textContent);
    assert.match(failure, /^Could not save doc\.txt: /);
    mkdirSync(join(folders.work, 'sub'));
    pressKeys(xvfb.display, 'ctrl+s');
    await app.waitFor(() => !document.querySelector('.tab.active .tab-dirty'));
    assert.equal(readFileSync(join(folders.work, 'sub', 'doc.txt'), 'utf8'), 'doc\ny');
    assert.equal(await app.run(() => document.querySelector('.open-error')?.textContent ?? null), null);
  });
});
