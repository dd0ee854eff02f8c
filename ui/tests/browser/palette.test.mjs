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

/** The bold text of the highlighted row, or null. */
const highlightedRow = (page) =>
  page.$$eval('.palette-results .palette-item.highlighted strong', (items) => items.map((item) => item.textContent));

/** Types `text`, then waits until the list shown is the one for all of it, led by `expectedFirstRow`. */
async function typeQuery(page, text, expectedFirstRow) {
  await page.keyboard.type(text);
  // The list lags the typing: a row may lead the list of a first letter already ("grep-tool.ts"
  // leads the one for "g").
  await pollUntil(
    async () =>
      (await page.getAttribute('.palette-results', 'aria-busy')) === 'false' &&
      (await rows(page))[0] === expectedFirstRow,
  );
}

describe('the command palette', () => {
  it('opens with Control+P focused on its input and lists the built-in commands for an empty query', async () => {
    const page = await openPage(workspaceSeed);
    await page.waitForSelector('.tree-node.folder-node');
    await openPalette(page);
    assert.equal(await page.getAttribute('.palette-input', 'placeholder'), 'Run a command');
    assert.ok(await page.$eval('.palette-input', (input) => document.activeElement === input));
    assert.deepEqual(await rows(page), [
      'Open Folder...|Ctrl+Shift+O',
      'Open File...|Ctrl+O',
      'Save|Ctrl+S',
      'Find...|Ctrl+F',
      'Find in Files...|Ctrl+Shift+F',
      'Goto Anything...|Ctrl+P',
      'Settings...|Ctrl+,',
      'Connect GitHub|',
      'Toggle Side Bar|Ctrl+K',
      'Close File|Ctrl+W',
      'Reopen with Encoding...|',
      'Save with Encoding...|',
      'Convert Line Ends to LF|',
      'Convert Line Ends to CRLF|',
      'Change Indentation...|',
    ]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('keeps its text across Escape, and opens the file chosen with Enter as a preview, clearing the text', async () => {
    const page = await openPage(workspaceSeed);
    await page.waitForSelector('.tree-node.folder-node');
    await openPalette(page);
    await typeQuery(page, 'grep', 'grep-tool.ts|src/grep-tool.ts');
    assert.deepEqual(await rows(page), ['grep-tool.ts|src/grep-tool.ts', 'Find in Files...|Ctrl+Shift+F']);
    assert.equal(await page.$$eval('.file-palette-item', (items) => items.length), 1);

    await page.keyboard.press('Escape');
    await page.waitForSelector('.overlay', { state: 'detached' });
    await openPalette(page);
    assert.equal(await page.inputValue('.palette-input'), 'grep');
    assert.deepEqual(await rows(page), ['grep-tool.ts|src/grep-tool.ts', 'Find in Files...|Ctrl+Shift+F']);

    // Enter in the input chooses the highlighted first row.
    assert.ok(await page.$eval('.palette-input', (input) => document.activeElement === input));
    await page.keyboard.press('Enter');
    await page.waitForSelector('.overlay', { state: 'detached' });
    await page.waitForSelector('.tab.active.preview[title="/w/src/grep-tool.ts"]');
    await openPalette(page);
    assert.equal(await page.inputValue('.palette-input'), '');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('stays closed after choosing its own entry, and runs a command chosen with Space', async () => {
    const page = await openPage(workspaceSeed);
    await openPalette(page);
    await typeQuery(page, 'palette', 'Goto Anything...|Ctrl+P');
    await page.click('.palette-item:has(strong:text-is("Goto Anything..."))');
    await page.waitForSelector('.overlay', { state: 'detached' });
    await settle(page);
    assert.equal(await page.$('.overlay'), null);

    await openPalette(page);
    assert.equal(await page.inputValue('.palette-input'), '');
    await typeQuery(page, 'sidebar', 'Toggle Side Bar|Ctrl+K');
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
    const page = await openPage({
      ...workspaceSeed,
      settings: { ...workspaceSeed.settings, recentFiles: ['/w/notes.txt'] },
    });
    await page.click('.recent-main');
    await page.waitForSelector('.tab.active[title="/w/notes.txt"]');
    for (const id of ['native.goto-anything', 'native.command-palette']) {
      await fake(page, (item) => window.__FAKE_HOST__.emit('native-menu-command', item), id);
      await page.waitForSelector('.overlay .palette-input');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.overlay', { state: 'detached' });
    }
    // "Close File" closes the tab that is active now.
    await openPalette(page);
    await typeQuery(page, 'close', 'Close File|Ctrl+W');
    await page.click('.palette-item');
    await page.waitForSelector('.welcome-state');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('"Find..." opens the editor\'s find field for the shown document', async () => {
    const page = await openPage({
      ...workspaceSeed,
      settings: { ...workspaceSeed.settings, recentFiles: ['/w/notes.txt'] },
    });
    await page.click('.recent-main');
    await page.waitForSelector('.monaco-editor .view-line');
    await openPalette(page);
    await typeQuery(page, 'find...', 'Find...|Ctrl+F');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.overlay', { state: 'detached' });
    await page.waitForSelector('.monaco-editor .find-widget.visible');
    await pollUntil(() => page.evaluate(() => !!document.activeElement?.closest('.find-widget')));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('"Connect GitHub" opens the settings drawer with the connected account under the buttons', async () => {
    const page = await openPage({ settings: { github: { connected: true, token: 't', username: 'octo' } } });
    await page.waitForSelector('.welcome-state');
    await openPalette(page);
    await typeQuery(page, 'git', 'Connect GitHub|');
    await page.click('.palette-item');
    await page.waitForSelector('.settings-drawer');
    assert.equal(await page.textContent('.github-message'), 'Connected as octo.');
    assert.equal(await page.$('.overlay'), null);
    await page.close();
  });

  it('moves the highlight with Up and Down, wrapping at both ends, and runs the highlighted row with Enter', async () => {
    const page = await openPage(workspaceSeed);
    await page.waitForSelector('.tree-node.folder-node');
    await openPalette(page);
    const steps = [
      [null, ['Open Folder...']],
      ['ArrowDown', ['Open File...']],
      ['ArrowDown', ['Save']],
      ['ArrowUp', ['Open File...']],
      ['ArrowUp', ['Open Folder...']],
      ['ArrowUp', ['Change Indentation...']],
      ['ArrowDown', ['Open Folder...']],
    ];
    for (const [key, expected] of steps) {
      if (key) await page.keyboard.press(key);
      assert.deepEqual(await highlightedRow(page), expected, `after ${key}`);
    }
    // The caret stays in the field while the rows are walked.
    assert.ok(await page.$eval('.palette-input', (input) => document.activeElement === input));

    // A changed list highlights its own first row.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await typeQuery(page, 'side', 'Toggle Side Bar|Ctrl+K');
    assert.deepEqual(await highlightedRow(page), ['Toggle Side Bar']);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.sidebar-rail');
    assert.equal(await page.$('.overlay'), null);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('runs the row under the highlight after moving down past the files', async () => {
    const page = await openPage(workspaceSeed);
    await page.waitForSelector('.tree-node.folder-node');
    await openPalette(page);
    await typeQuery(page, 'gre', 'grep-tool.ts|src/grep-tool.ts');
    // The last letter and Down arrive in one task, as they can from a quick typist on a busy
    // machine: the shown list still lags the query when the highlight moves, and the move must
    // survive the list catching up.
    await page.$eval('.palette-input', (input) => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      setValue.call(input, `${input.value}p`);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
    });
    await pollUntil(async () => (await rows(page)).includes('Find in Files...|Ctrl+Shift+F'));
    await settle(page);
    assert.equal(await page.inputValue('.palette-input'), 'grep');
    assert.deepEqual(await highlightedRow(page), ['Find in Files...']);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.overlay', { state: 'detached' });
    await page.waitForSelector('.workspace-search-input');
    assert.equal(await page.$('.tab'), null);
    await page.close();
  });

  it('selects the kept text on reopening, so that typing replaces it', async () => {
    const page = await openPage(workspaceSeed);
    await openPalette(page);
    await typeQuery(page, 'close', 'Close File|Ctrl+W');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.overlay', { state: 'detached' });
    await openPalette(page);
    await page.keyboard.type('sidebar');
    assert.equal(await page.inputValue('.palette-input'), 'sidebar');
    await pollUntil(async () => (await rows(page))[0] === 'Toggle Side Bar|Ctrl+K');
    await page.close();
  });
});
