import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fake, openPage, pollUntil, startBrowser, stopBrowser, waitForEditor } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

const LONG = Array.from({ length: 200 }, (_, i) => `line ${i + 1}`).join('\n') + '\n';
const seed = {
  files: { '/w/sub/long.txt': LONG },
  settings: { workspace: { rootPath: '/w', expandedNodes: ['/w', '/w/sub'] }, recentFiles: ['/w/sub/long.txt'] },
};

const scrollTop = (page) =>
  page.$eval('.monaco-editor .monaco-scrollable-element', (e) => e.querySelector('.lines-content')?.style.top ?? '');
const status = (page) => page.textContent('.status-position');

describe('Save As', () => {
  it("starts in the file's folder and keeps the caret and the scroll where they were", async () => {
    const page = await openPage(seed);
    await page.click('.recent-main');
    await waitForEditor(page);
    await page.click('.monaco-editor .view-lines');
    await page.keyboard.press('Control+End');
    await page.keyboard.press('ArrowUp');
    await pollUntil(async () => (await status(page)) === 'Ln 200, Col 1');
    // The caret moves at once; the lines scroll at the editor's next frame.
    await pollUntil(async () => /^-\d+px$/.test(await scrollTop(page)));
    const before = await scrollTop(page);

    await fake(page, () => window.__FAKE_HOST__.saveDialogAnswers.push('/w/copy.txt'));
    await fake(page, () => window.__FAKE_HOST__.emit('native-menu-command', 'native.save-as'));
    await page.waitForSelector('.tab.active[title="/w/copy.txt"]');
    assert.deepEqual(await fake(page, () => window.__FAKE_HOST__.saveDialogDefaults), ['/w/sub/long.txt']);
    await pollUntil(async () => (await status(page)) === 'Ln 200, Col 1');
    await pollUntil(async () => (await scrollTop(page)) === before).catch(async () =>
      assert.equal(await scrollTop(page), before),
    );
    assert.deepEqual(page.errors, []);
    await page.close();
  });
  it("keeps a file's byte order mark through Save and Save As", async () => {
    const page = await openPage({
      files: { '/w/bom.txt': '\uFEFFfirst\n' },
      settings: { recentFiles: ['/w/bom.txt'] },
    });
    const lastWrite = () =>
      fake(page, () => {
        const write = window.__FAKE_HOST__.writes().at(-1);
        return write && { path: write.args.path, content: write.args.content };
      });
    await page.click('.recent-main');
    await waitForEditor(page);
    await page.click('.monaco-editor .view-lines');
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('x');
    await page.keyboard.press('Control+s');
    await pollUntil(async () => (await lastWrite())?.content === '\uFEFFxfirst\n');

    await fake(page, () => window.__FAKE_HOST__.saveDialogAnswers.push('/w/copy.txt'));
    await fake(page, () => window.__FAKE_HOST__.emit('native-menu-command', 'native.save-as'));
    await page.waitForSelector('.tab.active[title="/w/copy.txt"]');
    assert.deepEqual(await lastWrite(), { path: '/w/copy.txt', content: '\uFEFFxfirst\n' });
    // The document under its new name keeps the mark for its next save.
    await page.keyboard.type('y');
    await page.keyboard.press('Control+s');
    await pollUntil(async () => (await lastWrite())?.content === '\uFEFFxyfirst\n');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
  // Another program rewrites the file; the clean tab takes the new text, and a save after an edit
  // writes the mark the file has now: one, or none.
  for (const [change, was, now] of [
    ['keeps one byte order mark', '\uFEFFfirst\n', '\uFEFFsecond\n'],
    ['writes no byte order mark once another program has taken it away', '\uFEFFfirst\n', 'second\n'],
    ['writes the byte order mark another program has put in', 'first\n', '\uFEFFsecond\n'],
  ]) {
    it(`${change} when the file is reloaded from disk`, async () => {
      const page = await openPage({ files: { '/w/bom.txt': was }, settings: { recentFiles: ['/w/bom.txt'] } });
      await page.click('.recent-main');
      await waitForEditor(page);
      await fake(page, (text) => window.__FAKE_HOST__.changeOnDisk('/w/bom.txt', text), now);
      await pollUntil(async () => (await page.textContent('.monaco-editor .view-lines')).includes('second'));
      await page.click('.monaco-editor .view-lines');
      await page.keyboard.press('Control+Home');
      await page.keyboard.type('x');
      await page.keyboard.press('Control+s');
      const expected = now.replace('second', 'xsecond');
      await pollUntil(
        async () => (await fake(page, () => window.__FAKE_HOST__.writes().at(-1)?.args.content)) === expected,
      );
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
  it("keeps a file's byte order mark in the recovery journal", async () => {
    const page = await openPage({
      files: { '/w/bom.txt': '\uFEFFfirst\n' },
      settings: { recentFiles: ['/w/bom.txt'] },
    });
    await page.click('.recent-main');
    await waitForEditor(page);
    await page.click('.monaco-editor .view-lines');
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('x');
    const journalled = () => fake(page, () => [...window.__FAKE_HOST__.journal.values()].at(-1)?.content);
    await pollUntil(async () => (await journalled()) !== undefined);
    assert.equal(await journalled(), '\uFEFFxfirst\n');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
