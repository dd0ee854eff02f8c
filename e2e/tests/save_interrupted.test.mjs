// A save whose text stops coming: the page's process dies, or the window goes, after the page
// posted the save and while its text is on its way to the host. The save waits for its text
// outside the command queue and touches nothing on disk until all of it is there, so the document
// stays whole and nothing is left beside it; the commands after it do not wait for it, nor does
// the end of the program.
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

// Starts a 3 MiB save of `path` (three parts) whose first part reaches the host and whose others
// never leave the page, and waits until the host has the save: a call sent after it, about
// another file, is answered.
async function startSaveWithoutText(name) {
  xvfb = await startXvfb();
  app = await launchApp({ display: xvfb.display });
  const folder = join(app.folders.work, name);
  mkdirSync(folder);
  const path = join(folder, 'doc.txt');
  const other = join(folder, 'other.txt');
  writeFileSync(path, 'old text');
  writeFileSync(other, 'other');
  const answered = await app.driver.executeAsyncScript(
    `const [path, other, done] = arguments;
     const host = window.__VELLIX_HOST__;
     const pageFetch = window.fetch;
     let parts = 0;
     window.fetch = (url, init) =>
       String(url).includes('/__vellix_upload/') && (parts += 1) > 1 ? new Promise(() => {}) : pageFetch(url, init);
     host.invoke('file_identity', { path }).then((expected) => {
       host.invoke('save_text_file', { path, expected, content: 'y'.repeat(3 * 1024 * 1024) }).catch(() => {});
       const asked = Date.now();
       host.invoke('file_identity', { path: other }).then(() => done(Date.now() - asked), (error) => done(String(error)));
     });`,
    [path, other],
  );
  assert.ok(
    typeof answered === 'number' && answered < PROMPTLY_MS,
    `a call about another file waited for the save's text: ${answered}`,
  );
  assert.deepEqual(savesUnderWay(folder), [], 'nothing of the save is on disk before its text');
  return { folder, path };
}

describe('a save whose text stops coming', () => {
  it("leaves the document whole when the page's process dies, and the window then closes at once", async () => {
    const { folder, path } = await startSaveWithoutText('page-died');
    const editor = app.editorPid();
    const ended = app.webProcessPid();
    process.kill(ended, 'SIGKILL');
    assert.equal(readFileSync(path, 'utf8'), 'old text');
    assert.deepEqual(savesUnderWay(folder), []);
    // A key pressed before the editor has heard of the end goes to the process that ended, and is
    // lost with it; once the editor has started the next page's process, Quit reaches the window.
    await waitForExit(ended);
    assert.ok(
      await waitUntil(() => ![undefined, ended].includes(app.webProcessPid()), PROMPTLY_MS),
      'a new page process started',
    );
    // Nothing is left to ask about unsaved work: Quit closes the window and ends the program.
    pressKeys(xvfb.display, 'ctrl+q');
    assert.ok(await waitForExit(editor, PROMPTLY_MS), 'the application ended');
  });

  it('leaves the document whole when the window goes, and the program ends at once', async () => {
    const { folder, path } = await startSaveWithoutText('window-gone');
    const editor = app.editorPid();
    // From a timer, so that the script's answer is back before the window goes with it.
    await app.run(() => {
      setTimeout(() => void window.__VELLIX_HOST__.invoke('shell.window.destroy', {}), 50);
    });
    assert.ok(await waitForExit(editor, PROMPTLY_MS), 'the application ended');
    assert.ok(!isAlive(editor));
    assert.equal(readFileSync(path, 'utf8'), 'old text');
    assert.deepEqual(savesUnderWay(folder), []);
  });
});
