import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fake, openPage, pollUntil, startBrowser, stopBrowser } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

const FILES = {
  '/w/src/deep/a.ts': 'export const needle = 1;\n',
  '/w/b.css': 'body {} /* needle */\n',
  '/w/many.txt': Array.from({ length: 250 }, (_, i) => `hay ${i}`).join('\n'),
};
const seed = { files: FILES, settings: { workspace: { rootPath: '/w', expandedNodes: ['/w'] } } };

async function search(page, text) {
  await fake(page, () => window.__FAKE_HOST__.emit('native-menu-command', 'native.find-in-files'));
  await page.waitForSelector('.workspace-search-input');
  await page.fill('.workspace-search-input', text);
}

const panelText = (page) => page.$eval('.workspace-search-panel', (panel) => panel.innerText);

describe('find in files results', () => {
  it('show each hit with its path under the workspace root', async () => {
    const page = await openPage(seed);
    await page.waitForSelector('.tree-node.folder-node');
    await search(page, 'needle');
    await page.waitForSelector('.search-result');
    // Grouped by file, each under its path below the root with its count, folders first as in the tree.
    const files = await page.$$eval('.find-file', (items) =>
      items.map((f) => [f.querySelector('.find-file-path').textContent, f.querySelector('.find-count').textContent]),
    );
    assert.deepEqual(files, [
      ['src/deep/a.ts', '1'],
      ['b.css', '1'],
    ]);
    const rows = await page.$$eval('.search-result', (items) =>
      items.map((r) => [r.querySelector('.find-line-number').textContent, r.querySelector('mark').textContent]),
    );
    assert.deepEqual(rows, [
      ['1', 'needle'],
      ['1', 'needle'],
    ]);
    assert.equal(await page.textContent('.find-summary'), '2 results in 2 files');
    assert.equal(await page.$('.search-limit'), null);
    assert.doesNotMatch(await panelText(page), /No results|Type a query|Searching/);
    await page.close();
  });

  it('show more than 200 results, and say when nothing was found', async () => {
    const page = await openPage(seed);
    await page.waitForSelector('.tree-node.folder-node');
    await search(page, 'hay');
    await pollUntil(async () => (await page.$$('.search-result')).length === 250);
    assert.equal(await page.textContent('.find-summary'), '250 results in 1 file');
    assert.equal(await page.$('.search-limit'), null);

    await page.fill('.workspace-search-input', 'nothing like this');
    await pollUntil(async () => /No results/.test(await panelText(page)));
    assert.equal(await page.$('.search-result'), null);
    assert.doesNotMatch(await panelText(page), /Type a query/);
    await page.close();
  });

  it('show a searching state while the host works', async () => {
    const page = await openPage(seed);
    await page.waitForSelector('.tree-node.folder-node');
    await fake(page, () => (window.__FAKE_HOST__.searchDelayMs = 1500));
    await search(page, 'needle');
    await page.waitForSelector('.search-status:text-is("Searching…")');
    assert.equal(await page.$('.search-result'), null);
    await page.waitForSelector('.search-result');
    await page.waitForSelector('.search-status', { state: 'detached' });
    await page.close();
  });
});
