import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { editorText, openFromMenu, openPage, pollUntil, settle, startBrowser, stopBrowser } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

const LARGE = 'Large file: some features off';
// Just over 1 Mi characters, the size from which a script opens in large-file mode.
const line = 'export const answer = compute("forty two", 42);\n';
const bigScript = line.repeat(Math.ceil((1024 * 1024) / line.length));
const FILES = {
  '/w/big.js': bigScript,
  '/w/small.js': 'export const answer = compute("forty two", 42);\n',
};

const statusTexts = (page) => page.$$eval('.status-bar > span', (spans) => spans.map((s) => s.textContent));
const minimapWidth = (page) =>
  page.$eval('.monaco-editor .minimap', (m) => m.getBoundingClientRect().width).catch(() => 0);
const tokenColours = (page) =>
  page.$$eval('.monaco-editor .view-line span span', (spans) => new Set(spans.map((s) => s.className)).size);
const modelLanguages = (page) =>
  page.evaluate(() =>
    Object.fromEntries(window.__VELLIX_MONACO__.editor.getModels().map((m) => [m.uri.path, m.getLanguageId()])),
  );
const sectionHeadersShown = (page) =>
  page.evaluate(() => {
    const monaco = window.__VELLIX_MONACO__;
    const { showRegionSectionHeaders, showMarkSectionHeaders } = monaco.editor
      .getEditors()[0]
      .getOption(monaco.editor.EditorOption.minimap);
    return { showRegionSectionHeaders, showMarkSectionHeaders };
  });
const marks = (page) => page.evaluate(() => performance.getEntriesByType('mark').map((m) => m.name));

describe('large-file mode', () => {
  it('turns the heavy features off for a large file only, and back on for a small one', async () => {
    const page = await openPage({ files: FILES, settings: { recentFiles: [] } });
    await openFromMenu(page, '/w/big.js');
    await pollUntil(async () => (await statusTexts(page)).includes(LARGE));
    assert.equal(await minimapWidth(page), 0);
    // Still coloured, by the tokenizer alone: no language worker was started for it.
    await pollUntil(async () => (await tokenColours(page)) > 2);
    assert.deepEqual(await modelLanguages(page), { '/w/big.js': 'vellix-large-javascript' });
    assert.equal((await marks(page)).includes('vellix:worker-answered:javascript'), false);

    // A small file of the same language keeps every feature, the minimap and its worker.
    await openFromMenu(page, '/w/small.js');
    await pollUntil(async () => !(await statusTexts(page)).includes(LARGE));
    await pollUntil(async () => (await minimapWidth(page)) > 0);
    assert.deepEqual(await sectionHeadersShown(page), { showRegionSectionHeaders: true, showMarkSectionHeaders: true });
    await pollUntil(async () => (await marks(page)).includes('vellix:worker-answered:javascript'), { timeout: 20000 });
    assert.deepEqual((await statusTexts(page)).slice(2, 3), ['javascript']);

    // Back to the large one, and its tab closed: the note goes with it.
    await page.click('.tab[title="/w/big.js"]');
    await pollUntil(async () => (await statusTexts(page)).includes(LARGE));
    assert.equal(await minimapWidth(page), 0);
    await pollUntil(async () => (await tokenColours(page)) > 2);
    assert.deepEqual((await statusTexts(page)).slice(3, 4), ['javascript']);
    await page.click('.tab[title="/w/big.js"] .tab-close');
    await pollUntil(async () => !(await statusTexts(page)).includes(LARGE));
    assert.deepEqual(page.errors, []);
  });

  it('gives no worker a copy of a large document', async () => {
    // The documents sent to the editor's workers, as the page posts them.
    const watchWorkers = (page) =>
      page.addInitScript(() => {
        window.__documentsSentToWorkers = [];
        const post = Worker.prototype.postMessage;
        Worker.prototype.postMessage = function (message, ...rest) {
          if (message && message.method === '$acceptNewModel')
            window.__documentsSentToWorkers.push(String(message.args?.[0]?.url));
          return post.call(this, message, ...rest);
        };
      });
    const page = await openPage({ files: FILES, settings: { recentFiles: [] } }, { beforeLoad: watchWorkers });
    const sent = () => page.evaluate(() => window.__documentsSentToWorkers);
    // A small script goes to its workers, which shows that sending a document is seen here.
    await openFromMenu(page, '/w/small.js');
    await pollUntil(async () => (await sent()).some((url) => url.endsWith('/w/small.js')), { timeout: 20000 });
    await openFromMenu(page, '/w/big.js');
    await pollUntil(async () => (await statusTexts(page)).includes(LARGE));
    await pollUntil(async () => (await tokenColours(page)) > 2);
    // What the editor sets off when a document appears runs within the timers queued by then.
    await page.evaluate(() => new Promise((resolve) => setTimeout(() => setTimeout(resolve, 0), 0)));
    assert.deepEqual(
      (await sent()).filter((url) => url.endsWith('/w/big.js')),
      [],
    );
    assert.deepEqual(page.errors, []);
  });

  it("has the host collect the page's garbage once a large document is let go, not a small one", async () => {
    const page = await openPage({ files: { ...FILES, '/w/big2.js': bigScript }, settings: { recentFiles: [] } });
    const releases = () => page.evaluate(() => window.__FAKE_HOST__.memoryReleases ?? 0);
    await openFromMenu(page, '/w/small.js');
    await openFromMenu(page, '/w/big.js');
    await openFromMenu(page, '/w/big2.js');
    await pollUntil(async () => (await page.$$('.tab')).length === 3);
    await page.click('.tab[title="/w/small.js"] .tab-close');
    await pollUntil(async () => (await page.$$('.tab')).length === 2);
    // Both large documents closed at once make one request.
    await page.evaluate(() => {
      for (const close of document.querySelectorAll('.tab-close')) close.click();
    });
    await page.waitForSelector('.welcome-state');
    await pollUntil(async () => (await releases()) > 0);
    // Every model went in the same moment, each asking within the timers queued then: once those
    // have run and the page has settled, a second request, or one for the small document, is in.
    await page.evaluate(() => new Promise((resolve) => setTimeout(() => setTimeout(resolve, 0), 0)));
    await settle(page);
    assert.equal(await releases(), 1);
    assert.deepEqual(page.errors, []);
  });

  it('closing the last tab, a large one, leaves nothing of its mode to the next document', async () => {
    const page = await openPage({ files: FILES, settings: { recentFiles: [] } });
    await openFromMenu(page, '/w/big.js');
    await pollUntil(async () => (await statusTexts(page)).includes(LARGE));
    await page.click('.tab[title="/w/big.js"] .tab-close');
    await page.waitForSelector('.welcome-state');
    await pollUntil(async () => !(await statusTexts(page)).includes(LARGE));
    assert.equal(await page.$('.monaco-editor .view-line'), null);
    assert.equal(await page.evaluate(() => !!document.activeElement?.closest('.monaco-editor')), false);

    await openFromMenu(page, '/w/small.js');
    await pollUntil(async () => (await editorText(page)).startsWith('export const answer'));
    assert.equal((await statusTexts(page)).includes(LARGE), false);
    await pollUntil(async () => (await minimapWidth(page)) > 0);
    // It has the focus, and keys go into it.
    await page.keyboard.type('// ');
    await pollUntil(async () => (await editorText(page)).startsWith('// export const answer'));
    assert.deepEqual(page.errors, []);
  });

  // The lines the editor reads while it takes the large document again, before any other task
  // (the background colouring) runs: the page shows it in the microtasks after the click.
  for (const [name, whileHidden] of [
    ['as it was left', async () => {}],
    // A new scheme starts every model's colouring again, the hidden one's too.
    [
      'after its colouring started again while it was hidden',
      async (page) => {
        await page.evaluate(() => window.__FAKE_HOST__.emit('native-menu-settings', null));
        await page.click('.theme-option:has-text("Breakers / Light")');
        await page.waitForSelector('.app-shell.theme-paper');
        await page.keyboard.press('Escape');
        await page.waitForSelector('.settings-drawer', { state: 'detached' });
      },
    ],
  ]) {
    it(`shows a large document without first reading each of its lines: ${name}`, async () => {
      const page = await openPage({ files: FILES, settings: { recentFiles: [] } });
      await openFromMenu(page, '/w/big.js');
      await pollUntil(async () => (await tokenColours(page)) > 2);
      await openFromMenu(page, '/w/small.js');
      await whileHidden(page);
      const taken = await page.evaluate(async () => {
        const model = window.__VELLIX_MONACO__.editor.getModels().find((m) => m.uri.path === '/w/big.js');
        let read = 0;
        const own = model.getLineContent;
        model.getLineContent = function (line) {
          read += 1;
          return own.call(this, line);
        };
        document.querySelector('.tab[title="/w/big.js"]').click();
        const shownTitle = () => document.querySelector('.tab.active')?.getAttribute('title');
        for (let turn = 0; turn < 100 && shownTitle() !== '/w/big.js'; turn++)
          await new Promise((done) => queueMicrotask(done));
        delete model.getLineContent;
        return {
          read,
          lines: model.getLineCount(),
          shown: document.querySelector('.tab.active')?.getAttribute('title'),
        };
      });
      assert.equal(taken.shown, '/w/big.js');
      assert.ok(taken.read < taken.lines / 10, `${taken.read} of ${taken.lines} lines read`);
      await pollUntil(async () => (await tokenColours(page)) > 2);
      assert.deepEqual(page.errors, []);
    });
  }
});
