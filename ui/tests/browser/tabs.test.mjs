import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  editorText,
  fake,
  openPage,
  pauseClock,
  pollUntil,
  settle,
  startBrowser,
  stopBrowser,
  waitForEditor,
} from './harness.mjs';

before(startBrowser);
after(stopBrowser);

const FILES = {
  '/w/a.txt': 'alpha\n',
  '/w/b.txt': 'bravo\n',
  '/w/c.txt': 'charlie\n',
  '/w/d.txt': 'delta\n',
  '/w/e.txt': 'echo\n',
};
const workspaceSeed = { files: FILES, settings: { workspace: { rootPath: '/w', expandedNodes: ['/w'] } } };

const menu = (page, id) => fake(page, (item) => window.__FAKE_HOST__.emit('native-menu-command', item), id);
const activeLabel = (page) => page.$eval('.tab.active .tab-label', (label) => label.textContent);
/** Every tab as "<name>" or "<name> (preview)", in strip order. */
const tabList = (page) =>
  page.$$eval('.tab', (tabs) =>
    tabs.map(
      (tab) => tab.querySelector('.tab-label').textContent + (tab.classList.contains('preview') ? ' (preview)' : ''),
    ),
  );
const dirtyLabels = (page) =>
  page.$$eval('.tab:has(.tab-dirty) .tab-label', (labels) => labels.map((label) => label.textContent).join());
const treeFile = (name) => `.tree-node.file-node:has(.tree-name:text-is("${name}"))`;

async function untitledTabs(page, count) {
  for (let i = 0; i < count; i++) await menu(page, 'native.new-file');
  await page.waitForSelector(`.tab:nth-of-type(${count})`);
  await waitForEditor(page);
}

describe('the tab keys', () => {
  it('walk the tabs from the editor and from outside it, wrapping at both ends', async () => {
    const page = await openPage(workspaceSeed);
    await untitledTabs(page, 3);
    await pollUntil(() => page.evaluate(() => !!document.activeElement?.closest('.monaco-editor')));
    const steps = [
      ['Control+Tab', 'untitled'],
      ['Control+Tab', 'untitled 2'],
      ['Control+Shift+Tab', 'untitled'],
      ['Control+PageUp', 'untitled 3'],
      ['Control+PageDown', 'untitled'],
      ['Control+PageDown', 'untitled 2'],
      ['Alt+3', 'untitled 3'],
      ['Alt+1', 'untitled'],
      // No ninth tab: nothing changes.
      ['Alt+9', 'untitled'],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      assert.equal(await activeLabel(page), expected, `after ${key} in the editor`);
    }
    // The keys typed nothing into the documents.
    assert.equal((await editorText(page)).trim(), '');
    assert.ok(await page.evaluate(() => !!document.activeElement?.closest('.monaco-editor')));

    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press('Control+PageDown');
    assert.equal(await activeLabel(page), 'untitled 2');
    await page.keyboard.press('Alt+3');
    assert.equal(await activeLabel(page), 'untitled 3');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('leave the tabs alone while the unsaved-changes prompt is up', async () => {
    const page = await openPage(workspaceSeed);
    await untitledTabs(page, 2);
    await page.keyboard.type('x');
    await page.waitForSelector('.tab.active .tab-dirty');
    await page.click('.tab.active .tab-close');
    await page.waitForSelector('.unsaved-dialog');
    await page.keyboard.press('Control+Tab');
    assert.equal(await activeLabel(page), 'untitled 2');
    await page.close();
  });
});

describe('preview and kept tabs', () => {
  it('a double-click on a preview tab or on a tree file keeps the tab', async () => {
    const page = await openPage(workspaceSeed);
    await page.click(treeFile('a.txt'));
    await page.waitForSelector('.tab.active.preview');
    await page.dblclick('.tab.active');
    await page.waitForSelector('.tab.active:not(.preview)');

    await page.dblclick(treeFile('b.txt'));
    await pollUntil(async () => (await tabList(page)).join() === 'a.txt,b.txt');
    // A later single click opens a preview beside both, replacing neither.
    await page.click(treeFile('c.txt'));
    await pollUntil(async () => (await tabList(page)).join() === 'a.txt,b.txt,c.txt (preview)');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('a double-click keeps the file first clicked even when the rows moved under the pointer between the clicks', async () => {
    const page = await openPage(workspaceSeed);
    await menu(page, 'native.new-file');
    await page.waitForSelector('.open-file-item');
    const box = await (await page.$(treeFile('b.txt'))).boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.click(x, y);
    await page.waitForSelector('.tab.active.preview .tab-label:text-is("b.txt")');
    // The new open-file row pushed the tree down: another file is under the pointer now.
    const under = await page.evaluate(
      ([px, py]) => document.elementFromPoint(px, py)?.closest('.tree-node')?.dataset.path,
      [x, y],
    );
    assert.notEqual(under, '/w/b.txt');
    await page.mouse.down({ clickCount: 2 });
    await page.mouse.up({ clickCount: 2 });
    await pollUntil(async () => (await tabList(page)).join() === 'untitled,b.txt');
    assert.equal(await activeLabel(page), 'b.txt');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('an edited preview stays kept after undoing back to the saved text', async () => {
    const page = await openPage(workspaceSeed);
    await page.click(treeFile('a.txt'));
    await waitForEditor(page);
    await page.waitForSelector('.tab.active.preview');
    await page.click('.monaco-editor .view-lines');
    await page.keyboard.type('z');
    await page.waitForSelector('.tab.active .tab-dirty');
    await page.keyboard.press('Control+z');
    await page.waitForSelector('.tab.active .tab-dirty', { state: 'detached' });
    assert.deepEqual(await tabList(page), ['a.txt']);
    await page.click(treeFile('b.txt'));
    await pollUntil(async () => (await tabList(page)).join() === 'a.txt,b.txt (preview)');
    await page.close();
  });
});

describe('typing into a preview just before another tab opens', () => {
  // The tab's record hears of an edit only after a short pause; on a paused clock the
  // next tab opens inside that pause, whatever the machine's speed.
  const cases = [
    {
      name: 'a file opened as a preview goes beside the typed one instead of replacing it',
      next: async (page) => {
        await page.click(treeFile('b.txt'));
        await page.waitForSelector('.tab.active .tab-label:text-is("b.txt")');
      },
      tabs: 'a.txt,b.txt (preview)',
      dirty: 'a.txt',
    },
    {
      name: 'a new document typed into at once leaves the typed preview dirty too',
      next: async (page) => {
        await menu(page, 'native.new-file');
        await page.waitForSelector('.tab.active .tab-label:text-is("untitled")');
        await page.keyboard.type('d');
      },
      tabs: 'a.txt,untitled',
      dirty: 'a.txt,untitled',
    },
  ];
  for (const { name, next, tabs, dirty } of cases) {
    it(name, async () => {
      const page = await openPage(workspaceSeed, { clock: true });
      await page.click(treeFile('a.txt'));
      await waitForEditor(page);
      await page.waitForSelector('.tab.active.preview');
      await page.click('.monaco-editor .view-lines');
      await pauseClock(page);
      await page.keyboard.press('Control+Home');
      await page.keyboard.type('z');
      await next(page);
      await settle(page);
      await page.clock.runFor(1000);
      await settle(page);
      assert.equal((await tabList(page)).join(), tabs);
      assert.equal(await dirtyLabels(page), dirty);
      await page.clock.resume();
      await page.click('.tab:has(.tab-label:text-is("a.txt"))');
      await pollUntil(async () => (await editorText(page)) === 'zalpha\n');
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

describe('the tab strip', () => {
  it('scrolls the active tab into view and scrolls sideways under the plain wheel', async () => {
    const page = await openPage(workspaceSeed);
    await untitledTabs(page, 16);
    const strip = () =>
      page.$eval('.tabs', (tabs) => {
        const active = tabs.querySelector('.tab.active').getBoundingClientRect();
        const box = tabs.getBoundingClientRect();
        return {
          scrollLeft: tabs.scrollLeft,
          overflow: tabs.scrollWidth > tabs.clientWidth,
          visible: active.left >= box.left && active.right <= box.right,
        };
      });
    await pollUntil(async () => (await strip()).visible);
    const atEnd = await strip();
    assert.ok(atEnd.overflow && atEnd.scrollLeft > 0, JSON.stringify(atEnd));

    await page.keyboard.press('Alt+1');
    await pollUntil(async () => (await strip()).scrollLeft === 0);
    assert.ok((await strip()).visible);

    const box = await (await page.$('.tabs')).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, 240);
    await pollUntil(async () => (await strip()).scrollLeft > 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
