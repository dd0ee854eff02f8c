// What the page tells about the active document: the changed-on-disk notice can be used beside the
// minimap, a save failure goes once a later save succeeds, printing says how it went, and the
// status bar shows the document's line end, with a notice when a file opens with line ends that a
// save will change.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fake, openFromMenu, openPage, pollUntil, startBrowser, stopBrowser } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

const NO_SPACE = 'No space left on device (os error 28)';
const banner = (page) => page.evaluate(() => document.querySelector('.open-error')?.textContent ?? null);

async function typeInEditor(page, text) {
  await page.click('.monaco-editor .view-lines');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
  await page.waitForSelector('.tab.active .tab-dirty');
}

describe('the changed-on-disk notice', () => {
  it('shows its buttons whole, above the minimap, where a click reaches them', async () => {
    // Long lines fill the minimap along the editor's right edge.
    const text = Array.from({ length: 200 }, (_, i) => `line ${i} ${'word '.repeat(30)}`).join('\n');
    const page = await openPage({ files: { '/w/wide.txt': text } });
    await openFromMenu(page, '/w/wide.txt');
    await page.waitForSelector('.monaco-editor .minimap');
    await typeInEditor(page, 'mine');
    await fake(page, () => window.__FAKE_HOST__.changeOnDisk('/w/wide.txt', 'theirs\n'));
    await page.waitForSelector('.disk-notice-changed');
    for (const selector of ['.disk-notice-reload', '.disk-notice-keep']) {
      const seen = await page.evaluate((s) => {
        const button = document.querySelector(s);
        const box = button.getBoundingClientRect();
        const body = document.querySelector('.editor-body').getBoundingClientRect();
        // Its left end, middle and right end (inside the rounded corners): each shows the button
        // itself, nothing drawn over it.
        const middle = (box.top + box.bottom) / 2;
        const points = [
          [box.left + 4, middle],
          [(box.left + box.right) / 2, middle],
          [box.right - 4, middle],
        ];
        const covered = points.filter(([x, y]) => !button.contains(document.elementFromPoint(x, y)));
        return {
          inside: box.right <= body.right && box.left >= body.left,
          covered: covered.length,
          text: button.textContent,
        };
      }, selector);
      assert.deepEqual(seen, { inside: true, covered: 0, text: seen.text }, `${selector} (${seen.text})`);
    }
    await page.click('.disk-notice-keep');
    await pollUntil(async () => !(await page.$('.disk-notice-changed')));
  });
});

describe('a save failure in the banner', () => {
  const CASES = [
    {
      name: 'goes when a later save of the same file succeeds',
      first: 'save',
      then: 'save',
      saved: '/w/doc.txt',
      gone: true,
    },
    {
      name: 'goes when a later autosave succeeds',
      first: 'autosave',
      then: 'autosave',
      saved: '/w/doc.txt',
      gone: true,
    },
    {
      name: 'goes when a save succeeds after a failed autosave',
      first: 'autosave',
      then: 'save',
      saved: '/w/doc.txt',
      gone: true,
    },
    { name: 'stays when another file is saved', first: 'save', then: 'save', saved: '/w/other.txt', gone: false },
  ];
  for (const { name, first, then, saved, gone } of CASES) {
    it(name, async () => {
      const autosave = first === 'autosave';
      const page = await openPage({
        files: { '/w/doc.txt': 'doc\n', '/w/other.txt': 'other\n' },
        settings: { autosave },
      });
      await openFromMenu(page, '/w/other.txt');
      await openFromMenu(page, '/w/doc.txt');
      await fake(
        page,
        (error) => {
          window.__FAKE_HOST__.failWrites = error;
        },
        NO_SPACE,
      );
      await typeInEditor(page, 'x');
      if (!autosave) await page.keyboard.press('Control+s');
      const failure = `Could not save doc.txt: ${NO_SPACE}`;
      await pollUntil(async () => (await banner(page)) === failure);

      await fake(page, () => {
        window.__FAKE_HOST__.failWrites = null;
      });
      // Showing a tab that is open already leaves the banner as it is.
      if (saved !== '/w/doc.txt') await page.click(`.tab[title="${saved}"]`);
      await typeInEditor(page, 'y');
      if (then === 'save') await page.keyboard.press('Control+s');
      await pollUntil(() => fake(page, (p) => window.__FAKE_HOST__.files.get(p).includes('y'), saved));
      await pollUntil(async () => !(await page.$('.tab.active .tab-dirty')));
      assert.equal(await banner(page), gone ? null : failure);
    });
  }
});

describe('printing', () => {
  it('says where the print preview was written', async () => {
    const page = await openPage({ files: { '/w/notes.md': '# Notes\n' } });
    await openFromMenu(page, '/w/notes.md');
    await fake(page, () => window.__FAKE_HOST__.emit('native-menu-command', 'native.print'));
    const said = await pollUntil(() => page.evaluate(() => document.querySelector('.status-message')?.textContent));
    assert.equal(said, 'Print preview written to /tmp/vellix-print-notes.md-1765600000000.html');
    assert.equal(await banner(page), null);
  });

  it('says why it failed, and nothing about an opened preview', async () => {
    const page = await openPage({ files: { '/w/notes.md': '# Notes\n' } });
    await openFromMenu(page, '/w/notes.md');
    await fake(page, () => {
      window.__FAKE_HOST__.failPrint = 'No such file or directory (os error 2)';
    });
    await fake(page, () => window.__FAKE_HOST__.emit('native-menu-command', 'native.print'));
    await pollUntil(
      async () => (await banner(page)) === 'Could not prepare print preview: No such file or directory (os error 2)',
    );
    assert.equal(await page.$('.status-message'), null);
  });
});

describe('line ends', () => {
  const CASES = [
    { file: 'unix.txt', text: 'a\nb\n', shown: 'LF', notice: null },
    { file: 'dos.txt', text: 'a\r\nb\r\n', shown: 'CRLF', notice: null },
    { file: 'one-line.txt', text: 'no line end', shown: 'LF', notice: null },
    { file: 'empty.txt', text: '', shown: 'LF', notice: null },
    {
      file: 'mostly-dos.txt',
      text: 'a\r\nb\nc\r\nd\r\n',
      shown: 'CRLF',
      notice: 'mostly-dos.txt has mixed line ends (1 LF, 3 CRLF). Saving writes CRLF at every line end.',
    },
    {
      file: 'mostly-unix.txt',
      text: 'a\nb\r\nc\n',
      shown: 'LF',
      notice: 'mostly-unix.txt has mixed line ends (2 LF, 1 CRLF). Saving writes LF at every line end.',
    },
    // Half and half: the editor keeps LF.
    {
      file: 'even.txt',
      text: 'a\nb\r\n',
      shown: 'LF',
      notice: 'even.txt has mixed line ends (1 LF, 1 CRLF). Saving writes LF at every line end.',
    },
    // Carriage returns alone are line ends to the editor, which keeps them as CRLF.
    {
      file: 'mac.txt',
      text: 'a\rb\rc',
      shown: 'CRLF',
      notice: 'mac.txt has CR line ends. Saving writes CRLF at every line end.',
    },
  ];
  for (const { file, text, shown, notice } of CASES) {
    it(`${file}: ${shown}${notice ? ', with a notice' : ''}`, async () => {
      const path = `/w/${file}`;
      const page = await openPage({ files: { [path]: text } });
      await openFromMenu(page, path);
      await pollUntil(() => page.evaluate(() => document.querySelector('.status-line-end')?.textContent));
      assert.equal(await page.textContent('.status-line-end'), shown);
      const said = await page.evaluate(() => document.querySelector('.line-end-notice span')?.textContent ?? null);
      assert.equal(said, notice);
    });
  }

  it('the notice goes once the file is saved, and the file has one kind of line end', async () => {
    const page = await openPage({ files: { '/w/mixed.txt': 'a\r\nb\nc\r\n', '/w/plain.txt': 'p\n' } });
    await openFromMenu(page, '/w/mixed.txt');
    await page.waitForSelector('.line-end-notice');
    // Shown with its own document only.
    await openFromMenu(page, '/w/plain.txt');
    await pollUntil(async () => !(await page.$('.line-end-notice')));
    await page.click('.tab[title="/w/mixed.txt"]');
    await page.waitForSelector('.line-end-notice');
    await typeInEditor(page, 'd');
    await page.keyboard.press('Control+s');
    await pollUntil(async () => !(await page.$('.line-end-notice')));
    assert.equal(await fake(page, () => window.__FAKE_HOST__.files.get('/w/mixed.txt')), 'a\r\nb\r\nc\r\nd');
  });

  it('the notice can be put away', async () => {
    const page = await openPage({ files: { '/w/mixed.txt': 'a\r\nb\n' } });
    await openFromMenu(page, '/w/mixed.txt');
    await page.click('.line-end-notice button');
    await pollUntil(async () => !(await page.$('.line-end-notice')));
  });
});
