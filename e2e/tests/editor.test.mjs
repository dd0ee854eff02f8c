// The editor page in the real window: opening a recent file, Monaco and its workers, typing,
// saving with the keyboard, and the unsaved-changes prompt on closing the window.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PATIENCE_MS, launchApp, scratchFolders, startXvfb, waitForExit } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { keepInKeymap, pressKeys, xdotool } from '../lib/x11.mjs';

let xvfb;
let app;
let notePath;
let brokenPath;

before(async () => {
  xvfb = await startXvfb();
  // The "é" typed below stays on a key of its own rather than being mapped for each press.
  keepInKeymap(xvfb.display, ['eacute']);
  const folders = scratchFolders();
  notePath = join(folders.work, 'note.txt');
  brokenPath = join(folders.work, 'broken.json');
  writeFileSync(notePath, 'first line\nsecond line\n');
  writeFileSync(brokenPath, '{\n  "name": "vellix",\n  "broken": ,\n}\n');
  seedSettings(folders, { recentFiles: [notePath, brokenPath] });
  app = await launchApp({ display: xvfb.display, folders });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const editorText = () =>
  app.run(() => {
    const lines = [...document.querySelectorAll('.monaco-editor .view-lines .view-line')];
    return lines
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((line) => line.textContent.replace(/\u00a0/g, ' '))
      .join('\n');
  });

async function openRecent(name) {
  const element = await app.driver.findElement(
    'xpath',
    `//button[contains(@class,'recent-main')][.//*[normalize-space(text())='${name}']]`,
  );
  await app.click(element);
}

describe('the editor page in the real window', () => {
  it('shows the welcome screen with the recent files from the settings file', async () => {
    await app.waitFor(() => document.querySelectorAll('.recent-item').length === 2);
  });

  it('opens a recent file into Monaco, whose JSON worker marks a syntax error', async () => {
    await openRecent('broken.json');
    await app.waitFor(() => !!document.querySelector('.monaco-editor .view-lines'));
    // Syntax colouring: more than one token colour on the first lines.
    await app.waitFor(
      () =>
        new Set([...document.querySelectorAll('.monaco-editor .view-line span span')].map((s) => s.className)).size > 2,
    );
    // Validation runs in the JSON language worker; its marker is drawn as a squiggle.
    await app.waitFor(() => !!document.querySelector('.monaco-editor .squiggly-error'));
    const marks = await app.run(() => performance.getEntriesByType('mark').map((m) => m.name));
    assert.ok(marks.includes('vellix:worker-answered:json'), marks.join(', '));
    // Closing the clean tab brings the welcome screen back.
    await app.run(() => document.querySelector('.tab-close').click());
    await app.waitFor(() => document.querySelectorAll('.recent-item').length === 2);
  });

  it('opens another recent file with its text', async () => {
    await openRecent('note.txt');
    const deadline = Date.now() + PATIENCE_MS;
    while (!(await editorText()).startsWith('first line') && Date.now() < deadline)
      await new Promise((r) => setTimeout(r, 100));
    assert.match(await editorText(), /^first line\nsecond line/);
  });

  it('saves typed text with Ctrl+S, byte for byte', async () => {
    // Put the caret at the very start of the document and type there.
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    xdotool(xvfb.display, 'mousemove', '700', '500');
    pressKeys(xvfb.display, 'ctrl+Home');
    xdotool(xvfb.display, 'type', '--delay', '30', 'héllo ');
    await app.waitFor(() => !!document.querySelector('.tab-dirty'));
    pressKeys(xvfb.display, 'ctrl+s');
    const deadline = Date.now() + PATIENCE_MS;
    while (readFileSync(notePath, 'utf8') === 'first line\nsecond line\n' && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(readFileSync(notePath, 'utf8'), 'héllo first line\nsecond line\n');
    await app.waitFor(() => !document.querySelector('.tab-dirty'));
  });

  it('asks about unsaved changes when the window is closed, and Cancel keeps it open', async () => {
    xdotool(xvfb.display, 'type', '--delay', '30', 'more');
    await app.waitFor(() => !!document.querySelector('.tab-dirty'));
    // Quit goes through the window's close request, which the page guards.
    pressKeys(xvfb.display, 'ctrl+q');
    await app.waitFor(() => !!document.querySelector('.unsaved-dialog'));
    const text = await app.run(() => document.querySelector('.unsaved-dialog').textContent);
    assert.match(text, /note\.txt/);
    const buttons = await app.run(() =>
      [...document.querySelectorAll('.unsaved-dialog button')].map((b) => b.textContent.trim()),
    );
    assert.deepEqual(buttons, ['Save', "Don't Save", 'Cancel']);
    await app.run(() =>
      [...document.querySelectorAll('.unsaved-dialog button')].find((b) => b.textContent.trim() === 'Cancel').click(),
    );
    await app.waitFor(() => !document.querySelector('.unsaved-dialog'));
    assert.deepEqual(await app.invoke('shell.window.is_visible', {}), { ok: true, value: true });
    assert.equal(readFileSync(notePath, 'utf8'), 'héllo first line\nsecond line\n');
  });

  it("closes the window on Don't Save, leaving the file as last saved", async () => {
    const processes = app.descendants();
    pressKeys(xvfb.display, 'ctrl+q');
    await app.waitFor(() => !!document.querySelector('.unsaved-dialog'));
    await app.run(() =>
      setTimeout(
        () =>
          [...document.querySelectorAll('.unsaved-dialog button')]
            .find((b) => b.textContent.trim() === "Don't Save")
            .click(),
        50,
      ),
    );
    assert.ok(await waitForExit(processes[0]), 'the application ended');
    assert.equal(readFileSync(notePath, 'utf8'), 'héllo first line\nsecond line\n');
  });
});
