// The recovery journal takes a large text like any other call argument, and what it took before a
// Force Quit of a page that stopped answering is on disk and comes back at the next start.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { journalTexts, launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { forceQuitFromDialog, pressKeys, quitUntilForceQuitOffered, waitUntil, windowNames } from '../lib/x11.mjs';

let xvfb;
let folders;
let app;
let journalFolder;

// A text over the size at which call arguments are posted as a request body.
const BIG_BYTES = 3 * 1024 * 1024;

const journaled = () => journalTexts(journalFolder);

before(async () => {
  xvfb = await startXvfb();
  folders = scratchFolders();
  journalFolder = join(folders.state, 'com.kestrow.tessary', 'recovery');
  app = await launchApp({ display: xvfb.display, folders });
});

after(async () => {
  await app?.quit();
  rmSync(folders.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  xvfb?.stop();
});

describe('the recovery journal', () => {
  it('takes a large text through the ordinary call, and no other way', async () => {
    const big = { key: 'untitled:801', path: '', name: 'big.txt', language: 'plaintext' };
    const saved = await app.invoke('recovery_save', { ...big, content: 'b'.repeat(BIG_BYTES) });
    assert.deepEqual(saved, { ok: true, value: null });
    // A body posted to a path of its own is not a command.
    const posted = await app.run(async () => {
      try {
        const response = await fetch('/__vellix_upload/recovery_save', {
          method: 'POST',
          body: `${JSON.stringify({ key: 'untitled:802', path: '', name: 'side.txt', language: 'plaintext' })}\nside door`,
        });
        return response.ok ? 'accepted' : `refused ${response.status}`;
      } catch {
        return 'refused';
      }
    });
    assert.match(posted, /^refused/);
    // Loading waits for every write the journal was given.
    const loaded = await app.invoke('recovery_load', {});
    assert.ok(loaded.ok, loaded.error);
    assert.deepEqual(
      loaded.value.documents.map((d) => [d.key, d.content.length]),
      [['untitled:801', BIG_BYTES]],
    );
    assert.deepEqual(await app.invoke('recovery_discard', { key: 'untitled:801' }), { ok: true, value: null });
  });

  it('keeps what it was given just before a Force Quit, and the next start restores it', async () => {
    const pid = app.editorPid();
    assert.ok(pid, 'found the editor process');
    await app.waitFor(() => !!document.querySelector('.new-tab-button'), 20000);
    await app.run(() => document.querySelector('.new-tab-button').click());
    await app.waitFor(() => !!document.querySelector('.monaco-editor textarea'), 20000);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'x');
    await app.waitFor(() => !!document.querySelector('.tab-dirty'), 10000);
    // The page journals a change within about a second; a freeze before that would lose the key.
    assert.ok(
      await waitUntil(() => journaled().some((text) => text.endsWith('\nx')), 10000),
      'the typed key journaled',
    );
    // A key hands the journal a large text and, the moment the host has taken it, the page
    // busy-loops for good: nothing the page does afterwards can help the text to disk.
    await app.run((bytes) => {
      window.addEventListener(
        'keydown',
        (event) => {
          if (event.key !== 'F9') return;
          const content = `last words\n${'w'.repeat(bytes)}`;
          window.__VELLIX_HOST__
            .invoke('recovery_save', {
              key: 'untitled:803',
              path: '',
              name: 'last.txt',
              language: 'plaintext',
              content,
            })
            .then(() => {
              for (;;) {}
            });
        },
        true,
      );
    }, BIG_BYTES);
    pressKeys(xvfb.display, 'F9');
    const offered = await quitUntilForceQuitOffered(xvfb.display);
    assert.ok(offered, `windows: ${windowNames(xvfb.display).join(', ')}`);

    const ended = await forceQuitFromDialog(xvfb.display, pid);
    assert.ok(ended, `the application ended; windows: ${windowNames(xvfb.display).join(', ')}`);
    await app.quit();
    app = undefined;

    const texts = journaled();
    assert.ok(
      texts.some((text) => text.endsWith(`\nlast words\n${'w'.repeat(BIG_BYTES)}`)),
      'the large text whole on disk',
    );
    assert.ok(
      texts.some((text) => text.endsWith('\nx')),
      'the typed key on disk',
    );

    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(() => document.querySelectorAll('.tab').length === 2, 20000);
    const labels = await app.run(() => [...document.querySelectorAll('.tab .tab-label')].map((l) => l.textContent));
    assert.deepEqual(labels.sort(), ['last.txt', 'untitled']);
    assert.equal(await app.run(() => document.querySelectorAll('.tab .tab-dirty').length), 2);
  });
});
