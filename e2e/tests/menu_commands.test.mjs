// The native menu and the page together in the real window: items chosen by a click or by their
// keys do what the page's table says, once, and printing reaches the opener.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PATIENCE_MS, launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { recordingOpener } from '../lib/stand-ins.mjs';
import { pressKeys, visibleWindows, waitForMenusClosed, waitUntil, xdotool } from '../lib/x11.mjs';

// Menu items by their mnemonics, as a keyboard user chooses them: Alt and the menu's, then the
// item's (and a submenu's before it).
const MENU = {
  print: ['alt+f', 'p'],
  toggleComment: ['alt+e', 'm', 't'],
  wordWrap: ['alt+v', 'w'],
  gotoLine: ['alt+g', 'l'],
};

let xvfb;
let app;
let opener;
let settingsPath;
let codePath;
let notePath;

before(async () => {
  xvfb = await startXvfb();
  const folders = scratchFolders();
  codePath = join(folders.work, 'code.ts');
  notePath = join(folders.work, 'note.txt');
  writeFileSync(codePath, `const a = 1;\n${'x'.repeat(400)}\nthird();\n`);
  writeFileSync(notePath, 'a note\n');
  settingsPath = seedSettings(folders, {
    recentFiles: [codePath],
    workspace: { rootPath: folders.work, expandedNodes: [folders.work] },
  });
  opener = recordingOpener(folders);
  app = await launchApp({ display: xvfb.display, folders, extraEnv: opener.env });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function chooseMenuItem(keys) {
  const windows = visibleWindows(xvfb.display).length;
  const [menu, ...items] = keys;
  pressKeys(xvfb.display, menu);
  if (!(await waitUntil(() => visibleWindows(xvfb.display).length > windows, 10000)))
    throw new Error(`${menu} opened no menu`);
  pressKeys(xvfb.display, ...items);
  await waitForMenusClosed(xvfb.display, windows);
}

/**
 * Lets every menu event the host has sent reach the page, and the editor draw: the host answers
 * a bridge call only after the events before it, and two animation frames follow the drawing.
 */
async function delivered() {
  await app.invoke('load_settings', {});
  await app.driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
    [],
  );
}

const editorLines = () =>
  app.run(() =>
    [...document.querySelectorAll('.monaco-editor .view-lines .view-line')]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((line) => line.textContent.replace(/\u00a0/g, ' ')),
  );

async function waitForLine(index, expected) {
  const deadline = Date.now() + PATIENCE_MS;
  let lines = [];
  while (Date.now() < deadline) {
    lines = await editorLines();
    if (lines[index] === expected) return;
    await pause(100);
  }
  assert.equal(lines[index], expected);
}

async function openRecent(name) {
  await app.waitFor(() => document.querySelectorAll('.recent-item').length > 0);
  const element = await app.driver.findElement(
    'xpath',
    `//button[contains(@class,'recent-main')][.//*[normalize-space(text())='${name}']]`,
  );
  await app.click(element);
  await app.waitFor((n) => document.querySelector('.tab.active .tab-label')?.textContent === n, undefined, name);
  await app.waitFor(() => document.querySelectorAll('.monaco-editor .view-line').length > 0);
}

const savedSettings = () => JSON.parse(readFileSync(settingsPath, 'utf8'));

async function waitForSetting(key, value) {
  const deadline = Date.now() + PATIENCE_MS;
  while (savedSettings()[key] !== value && Date.now() < deadline) await pause(100);
  assert.equal(savedSettings()[key], value);
}

describe('menu commands in the real window', () => {
  it("Word Wrap toggles the setting and the editor's wrapping of the long line", async () => {
    await openRecent('code.ts');
    // Four lines; wrapped, the 400-character second one takes several rows. (The scroll bar's
    // own class follows the pointer and a fade timer, so it tells nothing about wrapping.)
    await app.waitFor(() => document.querySelectorAll('.monaco-editor .view-lines .view-line').length === 4);

    await chooseMenuItem(MENU.wordWrap);
    await waitForSetting('wordWrap', 'on');
    await app.waitFor(() => document.querySelectorAll('.monaco-editor .view-lines .view-line').length > 4);

    await chooseMenuItem(MENU.wordWrap);
    await waitForSetting('wordWrap', 'off');
    await app.waitFor(() => document.querySelectorAll('.monaco-editor .view-lines .view-line').length === 4);
  });

  it("Goto Line opens the editor's line input and moves the cursor", async () => {
    await chooseMenuItem(MENU.gotoLine);
    await app.waitFor(() => !!document.activeElement?.closest('.quick-input-widget'));
    xdotool(xvfb.display, 'type', '--delay', '50', '3');
    pressKeys(xvfb.display, 'Return');
    await app.waitFor(() => document.querySelector('.status-position')?.textContent === 'Ln 3, Col 1');
  });

  it("Toggle Comment comments the line once, by the editor's own key or by the menu item", async () => {
    // In the editor the key is the editor's own; the menu must not toggle it back.
    pressKeys(xvfb.display, 'ctrl+slash');
    await waitForLine(2, '// third();');
    await delivered();
    assert.equal((await editorLines())[2], '// third();');
    // Edit > Comment > Toggle Comment, through the submenu.
    await chooseMenuItem(MENU.toggleComment);
    await waitForLine(2, 'third();');
    await delivered();
    assert.equal((await editorLines())[2], 'third();');
  });

  it('Print writes the document with the unsaved text to TMPDIR and starts the opener with it', async () => {
    await app.run((path) => document.querySelector(`.tree-node.file-node[data-path="${path}"]`).click(), notePath);
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'note.txt');
    await waitForLine(0, 'a note');
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+Home');
    xdotool(xvfb.display, 'type', '--delay', '40', '<&> ');
    await waitForLine(0, '<&> a note');

    await chooseMenuItem(MENU.print);
    const deadline = Date.now() + PATIENCE_MS;
    while (opener.opened().length === 0 && Date.now() < deadline) await pause(100);
    const opened = opener.opened();
    assert.equal(opened.length, 1, 'the opener started once');
    const printFiles = readdirSync(app.folders.tmp).filter((name) => name.startsWith('vellix-print-'));
    assert.equal(printFiles.length, 1);
    assert.match(printFiles[0], /^vellix-print-note\.txt-\d+\.html$/);
    assert.equal(opened[0], join(app.folders.tmp, printFiles[0]));

    const html = readFileSync(opened[0], 'utf8');
    assert.match(html, /^<!doctype html>\n<html>\n/);
    assert.ok(html.includes('<title>note.txt</title>'));
    assert.ok(html.includes(`<p>${notePath}</p>`));
    assert.ok(html.includes('<pre>&lt;&amp;&gt; a note\n</pre>'), html);
    assert.ok(html.includes('setTimeout(() => window.print(), 250);'));
    // The file itself is untouched: the text came from the editor.
    assert.equal(readFileSync(notePath, 'utf8'), 'a note\n');
    assert.equal(await app.run(() => document.querySelector('.open-error')), null);
  });

  it('New File and Close File act once per key press', async () => {
    const labels = () =>
      app.run(() => [...document.querySelectorAll('.tab .tab-label')].map((label) => label.textContent));
    const before = await labels();
    await app.run(() => document.activeElement?.blur());
    pressKeys(xvfb.display, 'ctrl+n');
    await app.waitFor((n) => document.querySelectorAll('.tab').length === n, undefined, before.length + 1);
    await delivered();
    assert.deepEqual(await labels(), [...before, 'untitled']);
    // The new document is clean: Close File closes it without asking, and nothing else.
    pressKeys(xvfb.display, 'ctrl+w');
    await app.waitFor((n) => document.querySelectorAll('.tab').length === n, undefined, before.length);
    await delivered();
    assert.deepEqual(await labels(), before);
    assert.equal(await app.run(() => document.querySelector('.unsaved-dialog')), null);
  });

  // Pressed while the focus is in the page but outside the editor, each of these keys is left by the
  // page to the menu, whose item then reaches the page as one event.
  const MENU_KEYS = [
    ['ctrl+k', 'native.toggle-sidebar'],
    ['ctrl+k', 'native.toggle-sidebar'],
    ['ctrl+bracketright', 'native.indent'],
    ['ctrl+bracketleft', 'native.unindent'],
    ['ctrl+Up', 'native.swap-line-up'],
    ['ctrl+Down', 'native.swap-line-down'],
    ['ctrl+shift+d', 'native.duplicate-line'],
    ['ctrl+shift+k', 'native.delete-line'],
    ['ctrl+alt+slash', 'native.toggle-block-comment'],
    ['ctrl+space', 'native.show-completions'],
    ['F3', 'native.find-next'],
    ['shift+F3', 'native.find-previous'],
    ['ctrl+h', 'native.replace'],
    ['ctrl+g', 'native.goto-line'],
    ['ctrl+shift+p', 'native.command-palette'],
  ];

  async function menuEventsOf(keys) {
    await app.run(() => {
      window.__menuHeard.length = 0;
      document.querySelector('.overlay')?.click();
      document.activeElement?.blur();
    });
    pressKeys(xvfb.display, keys);
    await app.waitFor(() => window.__menuHeard.length > 0);
    await delivered();
    return app.run(() => window.__menuHeard.slice());
  }

  it('menu keys pressed outside the editor reach the page once each', async () => {
    await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__menuHeard = [];
       window.__VELLIX_HOST__.listen('native-menu-command', (id) => window.__menuHeard.push(id)).then(() => done());`,
      [],
    );
    const heard = [];
    for (const [keys] of MENU_KEYS) heard.push([keys, await menuEventsOf(keys)]);
    assert.deepEqual(
      heard,
      MENU_KEYS.map(([keys, id]) => [keys, [id]]),
    );
  });

  // The page catches Find's key itself: pressed in the command palette, it closes the palette and
  // opens the editor's find field with the focus in it, once, and the menu hears nothing.
  it("Control+F in the command palette opens the editor's find field", async () => {
    await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       if (window.__menuHeard) done();
       else {
         window.__menuHeard = [];
         window.__VELLIX_HOST__.listen('native-menu-command', (id) => window.__menuHeard.push(id)).then(() => done());
       }`,
      [],
    );
    await app.run(() => {
      document.querySelector('.overlay')?.click();
      document.activeElement?.blur();
    });
    await app.waitFor(() => !document.querySelector('.overlay'));
    pressKeys(xvfb.display, 'ctrl+p');
    await app.waitFor(() => document.activeElement?.classList.contains('palette-input'));
    await app.run(() => {
      window.__menuHeard.length = 0;
    });
    pressKeys(xvfb.display, 'ctrl+f');
    await app.waitFor(() => !!document.activeElement?.closest('.monaco-editor .find-widget'));
    await delivered();
    assert.equal(await app.run(() => document.querySelector('.overlay')), null);
    assert.deepEqual(await app.run(() => window.__menuHeard.slice()), []);
    pressKeys(xvfb.display, 'Escape');
    await app.waitFor(() => !document.querySelector('.monaco-editor .find-widget.visible'));
  });

  // WebKitGTK reports Control+/ as handled and never hands it back to the window, so the menu's
  // Toggle Comment key only works inside the editor, which binds the key itself.
  it("Toggle Comment's key reaches the menu outside the editor", async () => {
    assert.deepEqual(await menuEventsOf('ctrl+slash'), ['native.toggle-comment']);
  });
});
