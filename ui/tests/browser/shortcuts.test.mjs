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

const LONG_LINE = 'x'.repeat(400);
const FILES = {
  '/w/a.ts': `const a = 1;\n${LONG_LINE}\nthird();\n`,
  '/w/b.txt': 'bee\n',
};
const seed = (extra = {}) => ({
  files: FILES,
  settings: { workspace: { rootPath: '/w', expandedNodes: ['/w'] }, recentFiles: ['/w/a.ts', '/w/b.txt'], ...extra },
});

const menu = (page, id) => fake(page, (item) => window.__FAKE_HOST__.emit('native-menu-command', item), id);
const calls = (page, command) =>
  fake(page, (c) => window.__FAKE_HOST__.calls.filter((call) => call.command === c).map((call) => call.args), command);

async function openRecent(page, name) {
  await page.click(`.recent-main:has(strong:text-is("${name}"))`);
  await waitForEditor(page);
  await page.waitForSelector(`.tab.active .tab-label:text-is("${name}")`);
}

async function blurAll(page) {
  await page.evaluate(() => document.activeElement?.blur());
}

describe('the window keys', () => {
  it('Escape closes the palette and a tree context menu together', async () => {
    const page = await openPage(seed());
    await page.click('.tree-node.file-node', { button: 'right' });
    await page.waitForSelector('.workspace-context-menu');
    await page.keyboard.press('Control+p');
    await page.waitForSelector('.overlay .palette');
    assert.ok(await page.$('.workspace-context-menu'));
    await page.keyboard.press('Escape');
    await page.waitForSelector('.overlay', { state: 'detached' });
    await page.waitForSelector('.workspace-context-menu', { state: 'detached' });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('Escape over the unsaved-changes prompt cancels it and keeps the tab', async () => {
    const page = await openPage(seed());
    await openRecent(page, 'b.txt');
    await page.keyboard.type('!');
    await page.waitForSelector('.tab.active .tab-dirty');
    await page.click('.tab.active .tab-close');
    await page.waitForSelector('.unsaved-dialog');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.unsaved-dialog', { state: 'detached' });
    await page.waitForSelector('.tab.active .tab-dirty');
    assert.deepEqual([...(await calls(page, 'write_file')), ...(await calls(page, 'save_text_file'))], []);
    await page.close();
  });

  it('Escape closes the settings drawer that Control+comma opened', async () => {
    const page = await openPage(seed());
    await blurAll(page);
    await page.keyboard.press('Control+,');
    await page.waitForSelector('.settings-drawer');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.settings-drawer', { state: 'detached' });
    await page.close();
  });

  it('Control+O and Control+Shift+O ask for a file and a folder', async () => {
    const page = await openPage(seed({ workspace: { rootPath: null, expandedNodes: [] } }));
    await fake(page, () => window.__FAKE_HOST__.openDialogAnswers.push('/w/b.txt', '/w'));
    await blurAll(page);
    await page.keyboard.press('Control+o');
    // A file from the open dialog gets a permanent tab.
    await page.waitForSelector('.tab.active[title="/w/b.txt"]:not(.preview)');
    await blurAll(page);
    await page.keyboard.press('Control+Shift+O');
    await page.waitForSelector('.tree-node.folder-node[data-path="/w"]');
    assert.deepEqual(await calls(page, 'shell.dialog.open'), [{ directory: false }, { directory: true }]);
    await page.close();
  });

  it('Control+Shift+S asks for a new path even for a saved file; Control+S writes in place', async () => {
    const page = await openPage(seed());
    await openRecent(page, 'b.txt');
    await page.keyboard.press('End');
    await page.keyboard.type('s');
    await fake(page, () => window.__FAKE_HOST__.saveDialogAnswers.push('/w/c.txt'));
    await page.keyboard.press('Control+Shift+S');
    await page.waitForSelector('.tab.active[title="/w/c.txt"]');
    assert.deepEqual(await calls(page, 'shell.dialog.save'), [{ title: 'Save File', defaultPath: '/w/b.txt' }]);
    // Saves are checked against the version of the file the tab read.
    const saved = async () => (await calls(page, 'save_text_file')).map(({ path, content }) => ({ path, content }));
    await pollUntil(async () => (await saved()).length === 1);
    assert.deepEqual(await saved(), [{ path: '/w/c.txt', content: 'bees\n' }]);

    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await page.keyboard.press('Control+S');
    await pollUntil(async () => (await saved()).length === 2);
    assert.deepEqual((await saved())[1], { path: '/w/c.txt', content: 'bees!\n' });
    assert.equal((await calls(page, 'shell.dialog.save')).length, 1);
    await page.close();
  });

  it('Control+Shift+F shows find in files with its field focused', async () => {
    const page = await openPage(seed());
    await page.waitForSelector('.tree-node.folder-node');
    await blurAll(page);
    await page.keyboard.press('Control+Shift+F');
    await page.waitForSelector('.workspace-search-panel input');
    await pollUntil(() => page.evaluate(() => document.activeElement?.closest('.workspace-search-panel') !== null));
    await page.close();
  });

  it("Control+F outside the editor opens the editor's find field, as the menu's Find... does", async () => {
    const page = await openPage(seed());
    await openRecent(page, 'b.txt');
    await blurAll(page);
    await page.keyboard.press('Control+f');
    await page.waitForSelector('.monaco-editor .find-widget.visible');
    await pollUntil(() => page.evaluate(() => !!document.activeElement?.closest('.find-widget')));
    await page.close();
  });

  it("Control+F in the command palette closes it and opens the editor's find field", async () => {
    const page = await openPage(seed());
    await openRecent(page, 'b.txt');
    await page.keyboard.press('Control+p');
    await page.waitForSelector('.overlay .palette-input');
    await page.keyboard.press('Control+f');
    await page.waitForSelector('.overlay', { state: 'detached' });
    await page.waitForSelector('.monaco-editor .find-widget.visible');
    await pollUntil(() => page.evaluate(() => !!document.activeElement?.closest('.find-widget')));
    // Typing goes to the find field, not into the document.
    await page.keyboard.type('bee');
    assert.equal(await editorText(page), 'bee\n');
    await page.close();
  });
});

describe('menu commands in the page', () => {
  it('toggles word wrap in the settings and the editor hides its horizontal scroll bar', async () => {
    const page = await openPage(seed());
    await openRecent(page, 'a.ts');
    const scrollbar = () => page.$eval('.monaco-scrollable-element > .scrollbar.horizontal', (bar) => bar.className);
    await pollUntil(async () => /\bvisible\b/.test(await scrollbar()));
    await menu(page, 'native.toggle-word-wrap');
    await pollUntil(async () => /\binvisible\b/.test(await scrollbar()));
    await pollUntil(() => fake(page, () => window.__FAKE_HOST__.settings.wordWrap === 'on'));
    await menu(page, 'native.toggle-word-wrap');
    await pollUntil(async () => /(^|\s)visible\b/.test(await scrollbar()));
    await pollUntil(() => fake(page, () => window.__FAKE_HOST__.settings.wordWrap === 'off'));
    await menu(page, 'native.tab-size-8');
    await page.waitForSelector('.status-indent:text-is("Spaces: 8")');
    await page.close();
  });

  it('runs Goto Line and Toggle Comment on the editor', async () => {
    const page = await openPage(seed());
    await openRecent(page, 'a.ts');
    await menu(page, 'native.goto-line');
    await pollUntil(() => page.evaluate(() => document.activeElement?.closest('.quick-input-widget') !== null));
    await page.keyboard.type('3');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.status-position:text-is("Ln 3, Col 1")');
    await menu(page, 'native.toggle-comment');
    await pollUntil(async () => (await editorText(page)).split('\n')[2] === '// third();');
    // The editor has the keyboard focus afterwards.
    await page.keyboard.type('Z');
    await pollUntil(async () => (await editorText(page)).split('\n')[2] === '// Zthird();');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('prints the text in the editor, unsaved edits included, as a page that prints itself', async () => {
    const page = await openPage(seed());
    await openRecent(page, 'b.txt');
    await page.keyboard.press('Enter');
    await page.keyboard.type('<b> & "q"');
    // The text now starts with a line break, which the printed page must keep.
    const live = '\n<b> & "q"bee\n';
    await pollUntil(async () => (await editorText(page)) === live);
    await menu(page, 'native.print');
    await pollUntil(async () => (await calls(page, 'open_print_preview')).length === 1);
    const [{ name, html }] = await calls(page, 'open_print_preview');
    assert.equal(name, 'b.txt');
    assert.equal(await fake(page, () => window.__FAKE_HOST__.files.get('/w/b.txt')), 'bee\n');

    // The printed page shows exactly the editor's text and calls print() about 250 ms after loading.
    await page.context().clock.install();
    await page.context().clock.pauseAt(Date.now() + 1000);
    const printed = await page.context().newPage();
    await printed.addInitScript(() => {
      window.__printedAt = [];
      window.print = () => window.__printedAt.push(performance.now());
    });
    await printed.route('http://print.test/doc.html', (route) =>
      route.fulfill({ body: html, contentType: 'text/html' }),
    );
    await printed.goto('http://print.test/doc.html', { waitUntil: 'load' });
    const loadedAt = await printed.evaluate(() => performance.now());
    assert.equal(await printed.$eval('pre', (pre) => pre.textContent), live);
    assert.equal(await printed.$eval('h1', (h1) => h1.textContent), 'b.txt');
    assert.equal(await printed.$eval('header p', (p) => p.textContent), '/w/b.txt');
    assert.equal(await printed.$$eval('script', (s) => s.length), 1);
    await printed.clock.runFor(249);
    assert.deepEqual(await printed.evaluate(() => window.__printedAt), []);
    await printed.clock.runFor(1);
    assert.deepEqual(await printed.evaluate(() => window.__printedAt), [loadedAt + 250]);
    await printed.close();
    await page.close();
  });

  it('shows the print failures in the banner', async () => {
    const page = await openPage(seed());
    await menu(page, 'native.print');
    await page.waitForSelector('.open-error:text-is("Open a file before printing.")');
    assert.deepEqual(await calls(page, 'open_print_preview'), []);
    await openRecent(page, 'b.txt');
    await fake(page, () => {
      window.__FAKE_HOST__.failPrint = 'No space left on device (os error 28)';
    });
    await menu(page, 'native.print');
    await page.waitForSelector(
      '.open-error:text-is("Could not prepare print preview: No space left on device (os error 28)")',
    );
    await page.close();
  });

  it('runs a menu choice once, however often the subscription was renewed', async () => {
    const page = await openPage(seed(), { clock: true });
    await openRecent(page, 'b.txt');
    await pauseClock(page);
    // Each key reaches the tab record 120 ms later, which renews the subscription.
    for (const key of 'renew') {
      await page.keyboard.type(key);
      await settle(page);
      await page.clock.runFor(150);
      await settle(page);
    }
    await menu(page, 'native.new-file');
    await page.waitForSelector('.tab.active .tab-label:text-is("untitled")');
    await settle(page);
    assert.deepEqual(await page.$$eval('.tab .tab-label', (labels) => labels.map((l) => l.textContent)), [
      'b.txt',
      'untitled',
    ]);
    assert.equal(await fake(page, () => window.__FAKE_HOST__.listenerCount('native-menu-command')), 1);
    await page.close();
  });
});
