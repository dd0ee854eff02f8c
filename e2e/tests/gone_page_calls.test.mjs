// Calls a page left waiting when a reload replaced it are dropped, not run: a save still waiting
// for its text, and a write the old page sent behind it, never happen, and the new page's calls do
// not wait for the text that will not come.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, startXvfb } from '../lib/harness.mjs';

// Well under the 20 s a call waits for a part of a live page that is only slow.
const PROMPTLY_MS = 5000;

let xvfb;
let app;

before(async () => {
  xvfb = await startXvfb();
  app = await launchApp({ display: xvfb.display });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const savesUnderWay = (folder) => readdirSync(folder).filter((name) => name.startsWith('.vellix-save-'));

describe('calls of a page replaced by a reload', () => {
  it('are dropped, a save waiting for its text and a write behind it too; the new page is answered at once', async () => {
    const folder = join(app.folders.work, 'gone');
    mkdirSync(folder);
    const doc = join(folder, 'doc.txt');
    const other = join(folder, 'other.txt');
    writeFileSync(doc, 'old text');
    writeFileSync(other, 'other');
    // A save whose text never leaves the page, then a call about another file: once that is
    // answered, the host has the save, waiting for its text.
    const answered = await app.driver.executeAsyncScript(
      `const [path, other, done] = arguments;
       const host = window.__VELLIX_HOST__;
       const pageFetch = window.fetch;
       window.fetch = (url, init) => String(url).includes('/__vellix_upload/') ? new Promise(() => {}) : pageFetch(url, init);
       host.invoke('file_identity', { path }).then((expected) => {
         host.invoke('save_text_file', { path, expected, content: 'y'.repeat(3 * 1024 * 1024) }).catch(() => {});
         const asked = Date.now();
         host.invoke('file_identity', { path: other }).then(() => done(Date.now() - asked), (error) => done(String(error)));
       });`,
      [doc, other],
    );
    assert.ok(
      typeof answered === 'number' && answered < PROMPTLY_MS,
      `a call about another file waited for the save's text: ${answered}`,
    );
    assert.deepEqual(savesUnderWay(folder), [], 'nothing of the save is on disk before its text');
    // The old page's write waits behind the save of the same file; the reload drops both.
    await app.run((path) => {
      window.__beforeReload = true;
      window.__VELLIX_HOST__.invoke('write_file', { path, content: 'from the old page' }).catch(() => {});
      location.reload();
    }, doc);
    await app.waitFor(
      () => !window.__beforeReload && Boolean(window.__VELLIX_HOST__) && document.readyState === 'complete',
    );
    const asked = Date.now();
    const answer = await app.invoke('read_text_file', { path: doc });
    const took = Date.now() - asked;
    assert.deepEqual(answer, { ok: true, value: 'old text' }, "the old page's save or the write behind it ran");
    assert.ok(took < PROMPTLY_MS, `the new page's call waited ${took} ms for the gone page's`);
    assert.deepEqual(savesUnderWay(folder), []);
  });
});
