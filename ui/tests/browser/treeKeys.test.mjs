// The workspace tree's one tab stop in a tree far longer than the view: the row holding it stays
// in the document when scrolled away, so Tab still reaches the tree at that row.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, startBrowser, stopBrowser } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

describe("the tree's tab stop", () => {
  const files = {};
  const expanded = ['/big'];
  for (let d = 0; d < 10; d++) {
    const folder = `/big/d${d}`;
    expanded.push(folder);
    for (let f = 0; f < 100; f++) files[`${folder}/f${String(f).padStart(3, '0')}.txt`] = '';
  }

  it('stays on the selected row scrolled out of view, and Tab reaches it there', async () => {
    const page = await openPage({ files, settings: { workspace: { rootPath: '/big', expandedNodes: expanded } } });
    const selected = '/big/d0/f002.txt';
    await page.click(`[role="treeitem"][data-path="${selected}"]`);
    await page.waitForSelector(`[role="treeitem"][data-path="${selected}"][aria-selected="true"][tabindex="0"]`);
    await page.$eval('.sidebar-scroll', (scroller) => scroller.scrollTo(0, scroller.scrollHeight));
    await page.waitForSelector('[role="treeitem"][data-path="/big/d9/f099.txt"]');
    assert.deepEqual(
      await page.$$eval('[role="treeitem"][tabindex="0"]', (rows) => rows.map((row) => row.dataset.path)),
      [selected],
    );
    // From the control before the tree, Tab goes to that row.
    await page.focus('.open-file-item');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.path), selected);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
