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

const scrollTop = (page) => page.$eval('.monaco-editor .monaco-scrollable-element', (e) => e.querySelector('.lines-content')?.style.top ?? '');
const status = (page) => page.textContent('.status-position');

describe('Save As', () => {
  it('starts in the file\'s folder and keeps the caret and the scroll where they were', async () => {
    const page = await openPage(seed);
    await page.click('.recent-main');
    await waitForEditor(page);
    await page.click('.monaco-editor .view-lines');
    await page.keyboard.press('Control+End');
    await page.keyboard.press('ArrowUp');
    await pollUntil(async () => (await status(page)) === 'Ln 200, Col 1');
    const before = await scrollTop(page);
    assert.match(before, /^-\d+px$/);

    await fake(page, () => window.__FAKE_HOST__.saveDialogAnswers.push('/w/copy.txt'));
    await fake(page, () => window.__FAKE_HOST__.emit('native-menu-command', 'native.save-as'));
    await page.waitForSelector('.tab.active[title="/w/copy.txt"]');
    assert.deepEqual(await fake(page, () => window.__FAKE_HOST__.saveDialogDefaults), ['/w/sub/long.txt']);
    await pollUntil(async () => (await status(page)) === 'Ln 200, Col 1');
    assert.equal(await scrollTop(page), before);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
  it('keeps a file\'s byte order mark through Save and Save As', async () => {
    const page = await openPage({ files: { '/w/bom.txt': '\uFEFFfirst\n' }, settings: { recentFiles: ['/w/bom.txt'] } });
    const lastWrite = () => fake(page, () => {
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
  it('keeps one byte order mark when the file is reloaded from disk', async () => {
    const page = await openPage({ files: { '/w/bom.txt': '\uFEFFfirst\n' }, settings: { recentFiles: ['/w/bom.txt'] } });
    await page.click('.recent-main');
    await waitForEditor(page);
    // Another program rewrites the file, mark and all; the clean tab takes the new text.
    await fake(page, () => window.__FAKE_HOST__.changeOnDisk('/w/bom.txt', '\uFEFFsecond\n'));
    await pollUntil(async () => (await page.textContent('.monaco-editor .view-lines')).includes('second'));
    await page.click('.monaco-editor .view-lines');
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('x');
    await page.keyboard.press('Control+s');
    await pollUntil(async () => (await fake(page, () => window.__FAKE_HOST__.writes().at(-1)?.args.content)) === '\uFEFFxsecond\n');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
