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
    const rows = await page.$$eval('.search-result', (items) => items.map((r) => [r.querySelector('strong').textContent, r.querySelector('.result-path').textContent]));
    assert.deepEqual(rows, [
      ['b.css', 'b.css'],
      ['a.ts', 'src/deep/a.ts'],
    ]);
    assert.equal(await page.$('.search-limit'), null);
    assert.doesNotMatch(await panelText(page), /No results|Type a query|Searching/);
    await page.close();
  });

  it('say when the host stopped at 200 hits, and when nothing was found', async () => {
    const page = await openPage(seed);
    await page.waitForSelector('.tree-node.folder-node');
    await search(page, 'hay');
    await pollUntil(async () => (await page.$$('.search-result')).length === 200);
    assert.equal(await page.textContent('.search-limit'), 'First 200 results; refine the query');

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
