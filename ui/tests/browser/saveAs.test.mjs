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
});
