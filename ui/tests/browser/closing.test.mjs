// What a closed document leaves behind: nothing of its text, its model or its undo history.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { editorText, fake, openFromMenu, openPage, pollUntil, startBrowser, stopBrowser } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

// Two documents of 3 MB (past the large-file size), each line naming its file.
const bigText = (name) =>
  Array.from({ length: 60000 }, (_, i) => `${name} line ${i} of a document closed in this test\n`).join('');
const FILES = {
  '/w/one.js': bigText('one'),
  '/w/two.txt': bigText('two'),
  '/w/small.txt': 'alpha\n',
};
const MiB = 1024 * 1024;

async function typeAndSave(page, text) {
  await page.click('.monaco-editor .view-lines');
  await page.keyboard.press('Control+Home');
  await page.keyboard.type(text);
  await page.waitForSelector('.tab.active .tab-dirty');
  await page.keyboard.press('Control+s');
  await pollUntil(async () => !(await page.$('.tab.active .tab-dirty')));
}

async function closeAll(page) {
  await page.evaluate(() => {
    for (const close of document.querySelectorAll('.tab-close')) close.click();
  });
  await pollUntil(async () => !(await page.$('.tab')));
}

/** Sizes of the strings of 1 MiB or more the page holds, after a full collection. */
async function largeStrings(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.enable');
  await cdp.send('HeapProfiler.collectGarbage');
  const chunks = [];
  cdp.on('HeapProfiler.addHeapSnapshotChunk', (event) => chunks.push(event.chunk));
  await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  await cdp.detach();
  const { snapshot, nodes } = JSON.parse(chunks.join(''));
  const fields = snapshot.meta.node_fields;
  const kinds = snapshot.meta.node_types[0];
  const [type, size] = [fields.indexOf('type'), fields.indexOf('self_size')];
  const found = [];
  for (let i = 0; i < nodes.length; i += fields.length) {
    if (kinds[nodes[i + type]] === 'string' && nodes[i + size] >= MiB) found.push(nodes[i + size]);
  }
  return found;
}

describe('closing documents', () => {
  it('leaves no copy of their text in the page, edited and saved or not', async () => {
    const page = await openPage({ files: FILES, settings: { recentFiles: [] } });
    await openFromMenu(page, '/w/one.js');
    await typeAndSave(page, 'x');
    await openFromMenu(page, '/w/two.txt');
    await openFromMenu(page, '/w/small.txt');
    // The fake host's copies of the files are not the page's.
    await page.evaluate(() => {
      window.__FAKE_HOST__.files.clear();
      window.__FAKE_HOST__.calls.length = 0;
      delete window.__FAKE_HOST_SEED__;
    });
    assert.ok((await largeStrings(page)).length >= 2, 'the open documents are seen');

    await closeAll(page);
    assert.deepEqual(await page.evaluate(() => window.__VELLIX_MONACO__.editor.getModels().length), 0);
    assert.deepEqual(await largeStrings(page), []);
    assert.deepEqual(page.errors, []);
  });

  it('a file opened again starts with no undo history from before it was closed', async () => {
    const page = await openPage({ files: { '/w/a.txt': 'alpha\n' }, settings: { recentFiles: [] } });
    await openFromMenu(page, '/w/a.txt');
    await typeAndSave(page, 'edited ');
    await closeAll(page);

    await openFromMenu(page, '/w/a.txt');
    await page.click('.monaco-editor .view-lines');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    // A keystroke after the undos shows they were handled before it.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await pollUntil(async () => (await editorText(page)).includes('!'));
    assert.equal(await editorText(page), 'edited alpha!\n');
    await page.waitForSelector('.tab.active .tab-dirty');
    assert.deepEqual(page.errors, []);
  });
});
