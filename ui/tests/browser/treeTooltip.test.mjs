import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fake, openPage, startBrowser, stopBrowser } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

const seed = {
  files: { '/w/a.txt': 'a\n', '/w/b.txt': 'b\n', '/w/c.txt': 'c\n' },
  settings: { workspace: { rootPath: '/w', expandedNodes: ['/w'] } },
};
const row = (name) => `.tree-node.file-node:has(.tree-name:text-is("${name}"))`;
// Longer than the tooltip's pause: what has not shown by then does not show.
const PAST_THE_PAUSE_MS = 1800;

async function hover(page, name, { mustHitRow = true } = {}) {
  const box = await (await page.$(row(name))).boundingBox();
  // The left end of the row: a context menu opens to the right of the pointer.
  await page.mouse.move(box.x + 6, box.y + box.height / 2, { steps: 3 });
  if (mustHitRow)
    assert.ok(
      await page.evaluate(
        ([x, y]) => !!document.elementFromPoint(x, y)?.closest('.tree-node'),
        [box.x + 6, box.y + box.height / 2],
      ),
    );
}

async function stillNoTooltip(page) {
  await page.waitForSelector('.tree-tooltip', { timeout: PAST_THE_PAUSE_MS }).then(
    () => assert.fail('the tooltip showed'),
    () => {},
  );
}

describe('the tree tooltip', () => {
  it('shows the hovered path, goes when the context menu or a dialog opens and stays away while they are open', async () => {
    const page = await openPage(seed);
    await page.waitForSelector(row('a.txt'));
    assert.equal(await page.getAttribute(row('a.txt'), 'title'), null, 'no native tooltip');
    await hover(page, 'a.txt');
    await page.waitForSelector('.tree-tooltip:text-is("/w/a.txt")');
    const tip = await (await page.$('.tree-tooltip')).boundingBox();
    const over = await (await page.$(row('a.txt'))).boundingBox();
    assert.ok(tip.y >= over.y + over.height, 'drawn below the row, not over it');

    await page.click(row('a.txt'), { button: 'right' });
    await page.waitForSelector('.workspace-context-menu');
    await page.waitForSelector('.tree-tooltip', { state: 'detached' });
    await hover(page, 'c.txt');
    await stillNoTooltip(page);

    await page.keyboard.press('Escape');
    await page.waitForSelector('.workspace-context-menu', { state: 'detached' });
    await hover(page, 'a.txt');
    await page.waitForSelector('.tree-tooltip:text-is("/w/a.txt")');

    // A dialog opened from the menu bar takes the tooltip down and keeps it away.
    await fake(page, () => window.__FAKE_HOST__.emit('native-menu-settings'));
    await page.waitForSelector('.settings-drawer');
    await page.waitForSelector('.tree-tooltip', { state: 'detached' });
    // Whether or not the drawer's backdrop lies over the tree.
    await hover(page, 'b.txt', { mustHitRow: false });
    await stillNoTooltip(page);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
