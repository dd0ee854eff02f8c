// Calls a page left waiting in the host's queue when a reload replaced it are dropped, not run:
// a write the old page queued behind a save that was still under way never happens, and the new
// page's calls do not wait behind it.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, startXvfb } from '../lib/harness.mjs';
import { waitUntil } from '../lib/x11.mjs';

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
  it('are dropped from the queue; the one running finishes', async () => {
    const folder = join(app.folders.work, 'gone');
    mkdirSync(folder);
    const doc = join(folder, 'doc.txt');
    const queued = join(folder, 'queued.txt');
    writeFileSync(doc, 'old text');
    // A save whose text never leaves the page runs first and holds the queue while it waits for it.
    await app.driver.executeAsyncScript(
      `const [path, done] = arguments;
       const host = window.__VELLIX_HOST__;
       const pageFetch = window.fetch;
       window.fetch = (url, init) => String(url).includes('/__vellix_upload/') ? new Promise(() => {}) : pageFetch(url, init);
       host.invoke('file_identity', { path }).then((expected) => {
         host.invoke('save_text_file', { path, expected, content: 'y'.repeat(3 * 1024 * 1024) }).catch(() => {});
         done();
       });`,
      [doc],
    );
    assert.ok(await waitUntil(() => savesUnderWay(folder).length === 1, 20000), 'the save began');
    await app.run((path) => {
      window.__beforeReload = true;
      window.__VELLIX_HOST__.invoke('write_file', { path, content: 'from the old page' }).catch(() => {});
      location.reload();
    }, queued);
    await app.waitFor(() => !window.__beforeReload && Boolean(window.__VELLIX_HOST__) && document.readyState === 'complete');
    const answer = await app.invoke('read_text_file', { path: doc });
    assert.deepEqual(answer, { ok: true, value: 'old text' });
    assert.deepEqual(savesUnderWay(folder), []);
    assert.ok(!existsSync(queued), `the old page's queued write ran: ${existsSync(queued) ? readFileSync(queued, 'utf8') : ''}`);
  });
});
