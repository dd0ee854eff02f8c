// A save whose text stops coming: the page's process dies, or the window goes, after the page
// posted the save and before its text reached the host. The host gives the save up at once (the
// document on disk stays as it was, and nothing is left beside it) instead of holding the
// commands behind it, and the end of the program, for as long as it would wait for a slow page.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, it } from 'node:test';
import { isAlive, launchApp, startXvfb, waitForExit } from '../lib/harness.mjs';
import { pressKeys, waitUntil } from '../lib/x11.mjs';

// Well under the 20 s a command waits for a part of a live page that is only slow.
const PROMPTLY_MS = 10000;

let xvfb;
let app;

afterEach(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
  app = null;
  xvfb = null;
});

const savesUnderWay = (folder) => readdirSync(folder).filter((name) => name.startsWith('.vellix-save-'));

// Starts a 3 MiB save of `path` whose text never leaves the page (its parts are held back),
// and waits until the host's save is under way, waiting for that text.
async function startSaveWithoutText(name) {
  xvfb = await startXvfb();
  app = await launchApp({ display: xvfb.display });
  const folder = join(app.folders.work, name);
  mkdirSync(folder);
  const path = join(folder, 'doc.txt');
  writeFileSync(path, 'old text');
  await app.driver.executeAsyncScript(
    `const [path, done] = arguments;
     const host = window.__VELLIX_HOST__;
     const pageFetch = window.fetch;
     window.fetch = (url, init) => String(url).includes('/__vellix_upload/') ? new Promise(() => {}) : pageFetch(url, init);
     host.invoke('file_identity', { path }).then((expected) => {
       host.invoke('save_text_file', { path, expected, content: 'y'.repeat(3 * 1024 * 1024) }).catch(() => {});
       done();
     });`,
    [path],
  );
  assert.ok(await waitUntil(() => savesUnderWay(folder).length === 1, PROMPTLY_MS), 'the save began');
  return { folder, path };
}

describe('a save whose text stops coming', () => {
  it('is given up as soon as the page\'s process dies, and the window then closes at once', async () => {
    const { folder, path } = await startSaveWithoutText('page-died');
    const editor = app.editorPid();
    process.kill(app.webProcessPid(), 'SIGKILL');
    assert.ok(await waitUntil(() => savesUnderWay(folder).length === 0, PROMPTLY_MS), 'the save was given up');
    assert.equal(readFileSync(path, 'utf8'), 'old text');
    // Nothing is left to ask about unsaved work: Quit closes the window and ends the program.
    pressKeys(xvfb.display, 'ctrl+q');
    assert.ok(await waitForExit(editor, PROMPTLY_MS), 'the application ended');
  });

  it('is given up when the window goes, and the program ends at once', async () => {
    const { folder, path } = await startSaveWithoutText('window-gone');
    const editor = app.editorPid();
    // From a timer, so that the script's answer is back before the window goes with it.
    await app.run(() => { setTimeout(() => void window.__VELLIX_HOST__.invoke('shell.window.destroy', {}), 50); });
    assert.ok(await waitForExit(editor, PROMPTLY_MS), 'the application ended');
    assert.ok(!isAlive(editor));
    assert.equal(readFileSync(path, 'utf8'), 'old text');
    assert.deepEqual(savesUnderWay(folder), []);
  });
});
