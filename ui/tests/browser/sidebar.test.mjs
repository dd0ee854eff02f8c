import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fake, openPage, pauseClock, pollUntil, settle, startBrowser, stopBrowser } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

const FILES = {
  '/w/package.json': '{ "name": "w" }\n',
  '/w/README': 'Read me\n',
  '/w/src/a.ts': 'export const needle = 1;\n',
  '/w/src/b.css': 'body { color: red; } /* NEEDLE */\n',
  '/w/src/util/c.rs': 'fn main() {}\n',
  '/w/docs/guide.md': 'no match here\n',
};

const seed = (extra = {}) => ({
  files: FILES,
  settings: { workspace: { rootPath: '/w', expandedNodes: ['/w'] }, ...extra },
});

const rowNames = (page) =>
  page.$$eval('.workspace-tree .tree-node', (rows) =>
    rows.map(
      (row) => `${row.querySelector('.tree-disclosure').textContent}${row.querySelector('.tree-name').textContent}`,
    ),
  );
const row = (page, name) => page.locator(`.workspace-tree .tree-node:has(.tree-name:text-is("${name}"))`).first();
const lastSave = (page) =>
  fake(page, () => window.__FAKE_HOST__.calls.filter((c) => c.command === 'save_settings').at(-1)?.args.settings);
const callsOf = (page, command) =>
  fake(page, (c) => window.__FAKE_HOST__.calls.filter((x) => x.command === c).map((x) => x.args), command);
const banner = (page) => page.locator('.open-error').textContent();

async function openMenu(page, name, position) {
  await row(page, name).click({ button: 'right', position });
  await page.waitForSelector('.workspace-context-menu');
  return page.$$eval('.workspace-context-menu > *', (items) =>
    items.map((item) => (item.tagName === 'HR' ? '---' : item.textContent)),
  );
}

async function chooseFromMenu(page, name, item) {
  await openMenu(page, name);
  await page.click(`.workspace-context-menu button:text-is("${item}")`);
}

const searches = async (page) =>
  (await callsOf(page, 'find_in_files')).map((args) => {
    assert.equal(args.rootPath, '/w');
    return args.request.query;
  });

/** A page on a paused clock with the find-in-files field focused through "Find in Folder...". */
async function openSearch() {
  const page = await openPage(seed(), { clock: true });
  await page.waitForSelector('.workspace-tree .tree-node');
  await chooseFromMenu(page, 'src', 'Find in Folder...');
  await page.waitForSelector('.workspace-search-panel');
  assert.equal(await page.evaluate(() => document.activeElement?.className), 'workspace-search-input');
  await pauseClock(page);
  return page;
}

describe('workspace tree', () => {
  it('restores the remembered folder, draws marks and icons, and expanding reaches the settings 200 ms later', async () => {
    const page = await openPage(seed(), { clock: true });
    await page.waitForSelector('.workspace-tree .tree-node');
    assert.deepEqual(await rowNames(page), ['▾w', '▸docs', '▸src', 'package.json', 'README']);
    const icons = await page.$$eval('.workspace-tree .file-node .node-icon', (nodes) =>
      nodes.map((n) => [n.className, n.textContent]),
    );
    assert.deepEqual(icons, [
      ['node-icon file-icon file-icon-json', 'jso'],
      ['node-icon file-icon file-icon-file', ''],
    ]);
    assert.equal(await page.locator('.workspace-tree .folder-node .folder-icon').count(), 3);

    await pauseClock(page);
    const before = (await callsOf(page, 'save_settings')).length;
    await row(page, 'src').click();
    assert.deepEqual(await rowNames(page), ['▾w', '▸docs', '▾src', '▸util', 'a.ts', 'b.css', 'package.json', 'README']);
    await settle(page);
    await page.clock.runFor(199);
    await settle(page);
    assert.equal((await callsOf(page, 'save_settings')).length, before, 'not saved before the 200 ms wait');
    await page.clock.runFor(1);
    const saved = await pollUntil(async () => (await callsOf(page, 'save_settings')).at(before));
    assert.deepEqual(saved.settings.workspace, { rootPath: '/w', expandedNodes: ['/w', '/w/src'] });
    await page.clock.resume();

    // A file opens as a preview tab; the open-files list follows the tabs.
    await row(page, 'a.ts').click();
    await page.waitForSelector('.open-file-item.active.preview:has-text("a.ts")');
    assert.equal(await page.locator('.open-file-item .file-icon-ts').textContent(), 'ts');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('a remembered folder that is gone shows the restore error, and the next save forgets it', async () => {
    const page = await openPage(seed({ workspace: { rootPath: '/gone', expandedNodes: [] } }));
    await page.waitForSelector('.open-error');
    assert.equal(await banner(page), 'Could not restore workspace: No such file or directory (os error 2)');
    assert.equal(
      await page.locator('.workspace-tree .empty-copy').textContent(),
      'Open a local folder to browse files.',
    );
    await pollUntil(async () => (await lastSave(page))?.workspace.rootPath === null);
    await page.close();
  });
});

describe('a large expanded tree', () => {
  // 20 folders of 100 files each, all expanded: 2,021 rows.
  const bigFiles = {};
  const expanded = ['/big'];
  for (let d = 0; d < 20; d++) {
    const folder = `/big/d${String(d).padStart(2, '0')}`;
    expanded.push(folder);
    for (let f = 0; f < 100; f++) bigFiles[`${folder}/f${String(f).padStart(3, '0')}.txt`] = `${folder} ${f}\n`;
  }
  const treeRows = (page) => page.locator('.workspace-tree .tree-node').count();

  it('keeps only the rows in view in the document, and the last row scrolls into reach and works', async () => {
    const page = await openPage({
      files: bigFiles,
      settings: { workspace: { rootPath: '/big', expandedNodes: expanded } },
    });
    await page.waitForSelector('.workspace-tree .tree-node');
    assert.deepEqual((await rowNames(page)).slice(0, 3), ['▾big', '▾d00', 'f000.txt']);
    const shown = await treeRows(page);
    assert.ok(shown > 10 && shown < 150, `${shown} rows in the document`);

    await page.$eval('.sidebar-scroll', (scroller) => scroller.scrollTo(0, scroller.scrollHeight));
    const last = row(page, 'f099.txt');
    await last.waitFor();
    assert.equal(await last.getAttribute('data-path'), '/big/d19/f099.txt');
    assert.ok((await treeRows(page)) < 150);
    // Indented by its depth, like the rows above it.
    const indent = await page.$eval(
      '.tree-node[data-path="/big/d19/f099.txt"]',
      (node) => node.parentElement.style.paddingLeft,
    );
    assert.equal(indent, '2.12rem');

    assert.deepEqual(await openMenu(page, 'f099.txt'), ['Rename...', 'Delete File', 'Show in Files', 'Copy Path']);
    await page.keyboard.press('Escape');
    await last.click();
    await page.waitForSelector('.open-file-item.active.preview:has-text("f099.txt")');

    // Collapsing a folder from the keyboard shrinks the list under it.
    await page.$eval('.sidebar-scroll', (scroller) => scroller.scrollTo(0, 0));
    await row(page, 'd00').focus();
    await page.keyboard.press('Enter');
    assert.deepEqual((await rowNames(page)).slice(0, 3), ['▾big', '▸d00', '▾d01']);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('keeps the view filled with rows when the search panel above the tree appears and grows', async () => {
    const page = await openPage({
      files: bigFiles,
      settings: { workspace: { rootPath: '/big', expandedNodes: expanded } },
    });
    await page.waitForSelector('.workspace-tree .tree-node');
    await fake(page, () => window.__FAKE_HOST__.emit('native-menu-command', 'native.find-in-files'));
    await page.waitForSelector('.workspace-search-input');
    await page.fill('.workspace-search-input', 'd00');
    await pollUntil(async () => (await page.locator('.search-result').count()) === 100);

    // Scrolled to the tree's middle, the top, middle and bottom of the view all show a row.
    const gaps = await page.evaluate(async () => {
      const scroller = document.querySelector('.sidebar-scroll');
      const list = document.querySelector('.tree-rows');
      const listTop = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      scroller.scrollTop = listTop + list.offsetHeight / 2;
      const box = scroller.getBoundingClientRect();
      const missing = () =>
        [box.top + 4, box.top + box.height / 2, box.bottom - 4].filter(
          (y) => !document.elementFromPoint(box.left + 40, y)?.closest('.tree-row'),
        );
      for (let frame = 0; frame < 30 && missing().length > 0; frame++)
        await new Promise((r) => requestAnimationFrame(r));
      return missing();
    });
    assert.deepEqual(gaps, []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('context menus', () => {
  it('opens at the pointer and inside the window when the page is zoomed', async () => {
    const page = await openPage(seed({ zoom: 150 }));
    await page.waitForSelector('.app-shell.zoomed .workspace-tree .tree-node');
    const rowBox = await row(page, 'README').boundingBox();
    await openMenu(page, 'README', { x: 30, y: 10 });
    const box = await page.locator('.workspace-context-menu').boundingBox();
    // Zoomed pixels: the menu's corner is where the pointer was pressed.
    assert.ok(
      Math.abs(box.x - (rowBox.x + 30)) <= 1 && Math.abs(box.y - (rowBox.y + 10)) <= 1,
      JSON.stringify({ box, rowBox }),
    );
    await page.keyboard.press('Escape');
    await page.waitForSelector('.workspace-context-menu', { state: 'detached' });

    // Near the bottom of a short window, the whole menu is pulled into it.
    await page.setViewportSize({ width: 1280, height: 400 });
    await openMenu(page, 'README', { x: 30, y: 10 });
    const pulled = await page.locator('.workspace-context-menu').boundingBox();
    assert.ok(pulled.y + pulled.height <= 400 && pulled.y >= 0, JSON.stringify(pulled));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('lists every item, opens pulled in from the window edges, and closes on Escape, a click or a resize', async () => {
    const page = await openPage(seed());
    await page.waitForSelector('.workspace-tree .tree-node');
    const folderItems = await openMenu(page, 'w');
    assert.deepEqual(folderItems, [
      'New File',
      'Rename...',
      'Open Folder...',
      'Copy Path',
      '---',
      'New Folder...',
      'Delete Folder',
      'Find in Folder...',
    ]);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.workspace-context-menu', { state: 'detached' });

    // Near the bottom right corner of the 1280 x 760 window.
    await page.setViewportSize({ width: 1280, height: 300 });
    const fileItems = await openMenu(page, 'README');
    assert.deepEqual(fileItems, ['Rename...', 'Delete File', 'Show in Files', 'Copy Path']);
    const box = await page.locator('.workspace-context-menu').boundingBox();
    const rowBox = await row(page, 'README').boundingBox();
    assert.equal(Math.round(box.y), Math.min(Math.round(rowBox.y + rowBox.height / 2), 300 - 164));

    await page.dispatchEvent('.workspace-context-menu', 'click');
    assert.equal(await page.locator('.workspace-context-menu').count(), 1, 'a click inside keeps it open');
    await page.mouse.click(900, 100);
    await page.waitForSelector('.workspace-context-menu', { state: 'detached' });

    await openMenu(page, 'README');
    await page.setViewportSize({ width: 1280, height: 760 });
    await page.waitForSelector('.workspace-context-menu', { state: 'detached' });
    await page.close();
  });

  it('Copy Path and Reveal reach the shell; Open Folder makes the folder the root with only it expanded', async () => {
    const page = await openPage(seed());
    await page.waitForSelector('.workspace-tree .tree-node');
    await chooseFromMenu(page, 'README', 'Show in Files');
    await pollUntil(async () => (await callsOf(page, 'shell.opener.reveal')).length === 1);
    assert.deepEqual(await callsOf(page, 'shell.opener.reveal'), [{ path: '/w/README' }]);

    await chooseFromMenu(page, 'src', 'Open Folder...');
    await pollUntil(async () => (await rowNames(page))[0] === '▾src');
    assert.deepEqual(await rowNames(page), ['▾src', '▸util', 'a.ts', 'b.css']);
    const saved = await pollUntil(async () => {
      const s = await lastSave(page);
      return s?.workspace.rootPath === '/w/src' ? s : null;
    });
    assert.deepEqual(saved.workspace.expandedNodes, ['/w/src']);
    assert.deepEqual(saved.recentFolders, ['/w/src']);
    await page.close();
  });
});

describe('create, rename and delete', () => {
  it('creates a file in a permanent tab and a folder inside a collapsed folder, which opens', async () => {
    const page = await openPage(seed());
    await page.waitForSelector('.workspace-tree .tree-node');
    await chooseFromMenu(page, 'docs', 'New File');
    assert.equal(await page.locator('.file-action-title').textContent(), 'New File');
    assert.equal(await page.locator('.file-action-location').textContent(), 'docs');
    assert.equal(await page.getAttribute('.file-action-input', 'placeholder'), 'filename.ts');
    // The input has the focus: typing goes straight in.
    await page.keyboard.type('  notes.md ');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.file-action-dialog', { state: 'detached' });
    await page.waitForSelector('.tab.active:not(.preview) .tab-label:text-is("notes.md")');
    assert.equal(await fake(page, () => window.__FAKE_HOST__.files.get('/w/docs/notes.md')), '');

    await chooseFromMenu(page, 'src', 'New Folder...');
    assert.equal(await page.getAttribute('.file-action-input', 'placeholder'), 'folder-name');
    await page.keyboard.type('lib');
    await page.click('.file-action-dialog button:text-is("Create")');
    await pollUntil(async () => (await rowNames(page)).includes('▸lib'));
    // A new file leaves its folder as it was; a new folder opens its parent.
    assert.deepEqual(await rowNames(page), [
      '▾w',
      '▸docs',
      '▾src',
      '▸lib',
      '▸util',
      'a.ts',
      'b.css',
      'package.json',
      'README',
    ]);
    await page.close();
  });

  it("a dialog opened while a file's editor is still loading keeps the keys typed into it", async () => {
    // The editor's code arrives only once the dialog is open.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const holdEditor = (page) =>
      page.route(/\/editorView-[^/]*\.js$/, async (route) => {
        await held;
        await route.continue();
      });
    const page = await openPage(seed(), { beforeLoad: holdEditor });
    await page.waitForSelector('.workspace-tree .tree-node');
    await row(page, 'README').click();
    await chooseFromMenu(page, 'src', 'New Folder...');
    await page.waitForSelector('.file-action-input:focus');
    // The file's tab waits for the editor's code.
    assert.equal((await page.$$('.tab')).length, 0);
    release();
    await page.waitForSelector('.tab.active .tab-label:text-is("README")');
    await page.waitForSelector('.monaco-editor .view-lines');
    await page.keyboard.type('lib');
    await page.click('.file-action-dialog button:text-is("Create")');
    await pollUntil(async () => (await rowNames(page)).includes('▸lib'));
    assert.equal(await page.$('.tab-dirty'), null);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('refuses a bad name and shows a host failure, keeping the dialog and its text', async () => {
    const page = await openPage(seed());
    await page.waitForSelector('.workspace-tree .tree-node');
    await chooseFromMenu(page, 'w', 'New File');
    await page.keyboard.type('a/b');
    await page.keyboard.press('Enter');
    assert.equal(await banner(page), 'Use a file/folder name without slashes.');
    assert.equal(await page.inputValue('.file-action-input'), 'a/b');

    await page.fill('.file-action-input', 'README');
    await page.keyboard.press('Enter');
    await pollUntil(async () => (await banner(page)) === 'File already exists.');
    assert.equal(await page.inputValue('.file-action-input'), 'README');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.file-action-dialog', { state: 'detached' });
    await page.close();
  });

  it('renaming a folder with open tabs moves the tabs and keeps it expanded under its new name', async () => {
    const page = await openPage(
      seed({ workspace: { rootPath: '/w', expandedNodes: ['/w', '/w/src', '/w/src/util'] } }),
    );
    await page.waitForSelector('.workspace-tree .tree-node');
    // a.ts in a permanent tab through the open dialog, c.rs as a preview from the tree.
    await fake(page, () => {
      window.__FAKE_HOST__.openDialogAnswers.push('/w/src/a.ts');
      window.__FAKE_HOST__.emit('native-menu-command', 'native.open-file');
    });
    await page.waitForSelector('.tab.active .tab-label:text-is("a.ts")');
    await row(page, 'c.rs').click();
    await page.waitForSelector('.tab.active .tab-label:text-is("c.rs")');

    await chooseFromMenu(page, 'src', 'Rename...');
    assert.equal(await page.locator('.file-action-title').textContent(), 'Rename Folder');
    assert.equal(await page.inputValue('.file-action-input'), 'src');
    await page.fill('.file-action-input', 'lib');
    await page.click('.file-action-dialog button:text-is("Rename")');
    await page.waitForSelector('.file-action-dialog', { state: 'detached' });

    await page.waitForSelector('.tab.active[title="/w/lib/util/c.rs"]');
    const titles = await page.$$eval('.tab', (tabs) => tabs.map((t) => t.getAttribute('title')));
    assert.deepEqual(titles, ['/w/lib/a.ts', '/w/lib/util/c.rs']);
    assert.deepEqual(await rowNames(page), [
      '▾w',
      '▸docs',
      '▾lib',
      '▾util',
      'c.rs',
      'a.ts',
      'b.css',
      'package.json',
      'README',
    ]);
    assert.equal(await fake(page, () => window.__FAKE_HOST__.files.get('/w/lib/a.ts')), FILES['/w/src/a.ts']);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('asks before deleting, with the exact texts; Cancel keeps the file, Delete removes it', async () => {
    const page = await openPage(seed());
    await page.waitForSelector('.workspace-tree .tree-node');
    await chooseFromMenu(page, 'docs', 'Delete Folder');
    assert.equal(await page.locator('.delete-dialog h2').textContent(), 'Delete folder "docs"?');
    assert.equal(
      await page.locator('.delete-dialog p').textContent(),
      'This folder and everything inside it will be permanently deleted.',
    );
    await page.click('.delete-dialog button:text-is("Cancel")');
    await page.waitForSelector('.delete-dialog', { state: 'detached' });
    assert.equal(await fake(page, () => window.__FAKE_HOST__.dirs.has('/w/docs')), true);

    await chooseFromMenu(page, 'README', 'Delete File');
    assert.equal(await page.locator('.delete-dialog h2').textContent(), 'Delete file "README"?');
    assert.equal(await page.locator('.delete-dialog p').textContent(), 'This file will be permanently deleted.');
    await page.click('.delete-dialog .confirm-danger');
    await page.waitForSelector('.delete-dialog', { state: 'detached' });
    await pollUntil(async () => !(await rowNames(page)).includes('README'));
    assert.equal(await fake(page, () => window.__FAKE_HOST__.files.has('/w/README')), false);
    await page.close();
  });
});

describe('find in files, resizer and rail', () => {
  it('searches 150 ms after the last key with the trimmed query; blanks clear the hits; a hit opens as a preview', async () => {
    const page = await openSearch();
    assert.equal(
      await page.locator('.workspace-search-panel .empty-copy').textContent(),
      'Type a query to search the current workspace.',
    );

    await page.keyboard.type(' needle ');
    await settle(page);
    await page.clock.runFor(149);
    assert.deepEqual(await searches(page), [], 'no search while the query may still change');
    await page.clock.runFor(1);
    await page.waitForSelector('.search-result');
    assert.deepEqual(await searches(page), ['needle'], 'one search, trimmed, after typing stopped');
    assert.equal(
      await page.inputValue('.workspace-search-input'),
      ' needle ',
      'the field keeps its text while typed in',
    );
    const files = await page.$$eval('.find-file-path', (rows) => rows.map((r) => r.textContent));
    assert.deepEqual(files, ['src/a.ts', 'src/b.css']);
    const hits = await page.$$eval('.search-result', (rows) =>
      rows.map((r) => [
        r.querySelector('.find-line-number').textContent,
        r.querySelector('.result-details').textContent,
      ]),
    );
    assert.deepEqual(hits, [
      ['1', 'export const needle = 1;'],
      ['1', 'body { color: red; } /* NEEDLE */'],
    ]);

    // Leaving the field shows the query as searched, and searches no more.
    await page.keyboard.press('Tab');
    await pollUntil(async () => (await page.inputValue('.workspace-search-input')) === 'needle');
    await settle(page);
    await page.clock.runFor(1000);
    assert.deepEqual(await searches(page), ['needle']);

    // Blanks only: the results go at once, the blanks when the field is left.
    await page.fill('.workspace-search-input', '   ');
    await page.waitForSelector('.search-result', { state: 'detached' });
    assert.equal(await page.inputValue('.workspace-search-input'), '   ');
    await page.locator('.workspace-search-input').blur();
    await pollUntil(async () => (await page.inputValue('.workspace-search-input')) === '');

    // A hit opens as a preview.
    await page.fill('.workspace-search-input', 'needle');
    await settle(page);
    await page.clock.runFor(150);
    await page.clock.resume();
    await page.click('.search-result:has(mark:text-is("NEEDLE"))');
    await page.waitForSelector('.tab.active.preview .tab-label:text-is("b.css")');
    assert.deepEqual(await searches(page), ['needle', 'needle']);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // Keys go through the keyboard; pauses are on the page's clock, so neither the
  // typing speed nor the machine's load decides what the field ends up holding.
  for (const { name, steps, field, searched } of [
    { name: 'a fast typist', steps: [' needle '], field: ' needle ', searched: ['needle'] },
    {
      name: 'a pause after a leading blank',
      steps: [' ', { pause: 1000 }, 'needle'],
      field: ' needle',
      searched: ['needle'],
    },
    {
      name: 'a pause after a blank between words, long enough for the hits to show',
      steps: ['export ', { pause: 150, hits: true }, 'const'],
      field: 'export const',
      searched: ['export', 'export const'],
    },
  ]) {
    it(`the field keeps every key of ${name}`, async () => {
      const page = await openSearch();
      for (const step of steps) {
        if (typeof step === 'string') {
          await page.keyboard.type(step);
          await settle(page);
          continue;
        }
        await page.clock.runFor(step.pause);
        if (step.hits) await page.waitForSelector('.search-result');
        await settle(page);
      }
      assert.equal(await page.inputValue('.workspace-search-input'), field);
      await page.clock.runFor(150);
      await pollUntil(async () => (await searches(page)).length === searched.length);
      assert.deepEqual(await searches(page), searched);
      assert.equal(await page.inputValue('.workspace-search-input'), field);
      await page.close();
    });
  }

  it('without a workspace the field keeps no text', async () => {
    const page = await openPage({ files: FILES });
    await page.waitForSelector('.welcome-state');
    await fake(page, () => window.__FAKE_HOST__.emit('native-menu-command', 'native.find-in-files'));
    await page.waitForSelector('.workspace-search-input');
    await page.keyboard.type('needle');
    await pollUntil(async () => (await page.inputValue('.workspace-search-input')) === '');
    assert.deepEqual(await callsOf(page, 'find_in_files'), []);
    await page.close();
  });

  it('the resizer stops at 180 and 440 pixels; the rail hides and shows the sidebar', async () => {
    const page = await openPage(seed());
    await page.waitForSelector('.sidebar');
    const width = () => page.evaluate(() => document.querySelector('.sidebar').getBoundingClientRect().width);
    assert.equal(Math.round(await width()), 268);
    const handle = await page.locator('.sidebar-resizer').boundingBox();
    const x = handle.x + handle.width / 2;
    const y = handle.y + 200;
    for (const [to, expected] of [
      [x - 400, 180],
      [x + 900, 440],
      [x + 32, 300],
    ]) {
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(to, y, { steps: 4 });
      await page.mouse.up();
      assert.equal(Math.round(await width()), expected);
      // The next drag starts from the new edge.
      const moved = await page.locator('.sidebar-resizer').boundingBox();
      assert.equal(Math.round(moved.x + moved.width / 2), expected);
      // Back to the starting width for the next drag.
      await page.mouse.move(moved.x + moved.width / 2, y);
      await page.mouse.down();
      await page.mouse.move(x, y, { steps: 2 });
      await page.mouse.up();
    }
    assert.equal(await page.evaluate(() => getSelection()?.toString()), '', 'no text selected by dragging');

    await page.click('.sidebar-collapse');
    await page.waitForSelector('.app-shell.sidebar-collapsed .sidebar-rail');
    assert.equal(await page.getAttribute('.sidebar-rail', 'title'), 'Show sidebar');
    await page.click('.sidebar-rail');
    await page.waitForSelector('.sidebar');
    await page.close();
  });
});
