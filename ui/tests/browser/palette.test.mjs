import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fake, openPage, pollUntil, settle, startBrowser, stopBrowser } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

const FILES = {
  '/w/src/grep-tool.ts': 'export {};\n',
  '/w/src/deep/readme.md': '# deep\n',
  '/w/notes.txt': 'notes\n',
};

const workspaceSeed = { files: FILES, settings: { workspace: { rootPath: '/w', expandedNodes: ['/w'] } } };

/** The palette's rows as "<bold text>|<second text>". */
const rows = (page) =>
  page.$$eval('.palette-results .palette-item', (items) =>
    items.map((item) => `${item.querySelector('strong')?.textContent}|${item.querySelector('span')?.textContent}`),
  );

async function openPalette(page) {
  await page.keyboard.press('Control+p');
  await page.waitForSelector('.overlay .palette .palette-input');
}

async function typeQuery(page, text, expectedFirstRow) {
  await page.keyboard.type(text);
  await pollUntil(async () => (await rows(page))[0] === expectedFirstRow);
}

describe('the command palette', () => {
  it('opens with Control+P focused on its input and lists the ten commands for an empty query', async () => {
    const page = await openPage(workspaceSeed);
    await page.waitForSelector('.tree-node.folder-node');
    await openPalette(page);
    assert.equal(await page.getAttribute('.palette-input', 'placeholder'), 'Run a command');
    assert.ok(await page.$eval('.palette-input', (input) => document.activeElement === input));
    assert.deepEqual(await rows(page), [
      'Open Folder|Cmd+Shift+O',
      'Open File|Cmd+O',
      'Save Active File|Cmd+S',
      'Focus Find in Current File|Cmd+F',
      'Find in Files|Cmd+Shift+F',
      'Toggle Command Palette|Cmd+P',
      'Open Settings|Cmd+,',
      'Connect GitHub|github.connect',
      'Toggle Sidebar|ui.sidebar',
      'Close Active Tab|editor.closeTab',
    ]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('keeps its text across Escape, and opens a file chosen with Enter as a preview, clearing the text', async () => {
    const page = await openPage(workspaceSeed);
    await page.waitForSelector('.tree-node.folder-node');
    await openPalette(page);
    await typeQuery(page, 'grep', 'grep-tool.ts|src/grep-tool.ts');
    assert.deepEqual(await rows(page), ['grep-tool.ts|src/grep-tool.ts', 'Find in Files|Cmd+Shift+F']);
    assert.equal(await page.$$eval('.file-palette-item', (items) => items.length), 1);

    await page.keyboard.press('Escape');
    await page.waitForSelector('.overlay', { state: 'detached' });
    await openPalette(page);
    assert.equal(await page.inputValue('.palette-input'), 'grep');
    assert.deepEqual(await rows(page), ['grep-tool.ts|src/grep-tool.ts', 'Find in Files|Cmd+Shift+F']);

    // Enter in the input does nothing; Enter on a focused entry chooses it.
    await page.keyboard.press('Enter');
    assert.ok(await page.$('.overlay'));
    await page.focus('.file-palette-item');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.overlay', { state: 'detached' });
    await page.waitForSelector('.tab.active.preview[title="/w/src/grep-tool.ts"]');
    await openPalette(page);
    assert.equal(await page.inputValue('.palette-input'), '');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('stays closed after choosing "Toggle Command Palette", and runs a command chosen with Space', async () => {
    const page = await openPage(workspaceSeed);
    await openPalette(page);
    await typeQuery(page, 'palette', 'Toggle Command Palette|Cmd+P');
    await page.click('.palette-item:has(strong:text-is("Toggle Command Palette"))');
    await page.waitForSelector('.overlay', { state: 'detached' });
    await settle(page);
    assert.equal(await page.$('.overlay'), null);

    await openPalette(page);
    assert.equal(await page.inputValue('.palette-input'), '');
    await typeQuery(page, 'sidebar', 'Toggle Sidebar|ui.sidebar');
    await page.focus('.palette-item');
    await page.keyboard.press('Space');
    await page.waitForSelector('.sidebar-rail');
    assert.equal(await page.$('.overlay'), null);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('closes on a click on the dimmed area but not on a click inside the panel', async () => {
    const page = await openPage(workspaceSeed);
    await openPalette(page);
    await page.click('.palette-input');
    assert.ok(await page.$('.overlay'));
    await page.mouse.click(10, 700);
    await page.waitForSelector('.overlay', { state: 'detached' });
    await page.close();
  });

  it('opens from both menu items and runs the chosen command with the current page state', async () => {
    const page = await openPage({ ...workspaceSeed, settings: { ...workspaceSeed.settings, recentFiles: ['/w/notes.txt'] } });
    await page.click('.recent-main');
    await page.waitForSelector('.tab.active[title="/w/notes.txt"]');
    for (const id of ['native.goto-anything', 'native.command-palette']) {
      await fake(page, (item) => window.__FAKE_HOST__.emit('native-menu-command', item), id);
      await page.waitForSelector('.overlay .palette-input');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.overlay', { state: 'detached' });
    }
    // "Close Active Tab" closes the tab that is active now.
    await openPalette(page);
    await typeQuery(page, 'close', 'Close Active Tab|editor.closeTab');
    await page.click('.palette-item');
    await page.waitForSelector('.welcome-state');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('"Connect GitHub" opens the settings drawer with the connected account under the buttons', async () => {
    const page = await openPage({ settings: { github: { connected: true, token: 't', username: 'octo' } } });
    await page.waitForSelector('.welcome-state');
    await openPalette(page);
    await typeQuery(page, 'git', 'Connect GitHub|github.connect');
    await page.click('.palette-item');
    await page.waitForSelector('.settings-drawer');
    assert.equal(await page.textContent('.github-message'), 'Connected as octo.');
    assert.equal(await page.$('.overlay'), null);
    await page.close();
  });
});
