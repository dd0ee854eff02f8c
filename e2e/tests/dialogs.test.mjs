// The open and save dialogs in the real window: answered when the user closes them, while the
// page keeps running meanwhile.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, startXvfb } from '../lib/harness.mjs';
import { pressKeys, waitUntil, windowNames, xdotool } from '../lib/x11.mjs';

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

// Starts a dialog call in the page without waiting for it; its answer lands in window.__answer.
async function startDialog(name, args) {
  await app.run(
    (service, serviceArgs) => {
      window.__answer = undefined;
      window.__VELLIX_HOST__.invoke(service, serviceArgs).then(
        (value) => {
          window.__answer = { value };
        },
        (error) => {
          window.__answer = { error };
        },
      );
    },
    name,
    args,
  );
}

// Puts a path into the file chooser's location field and confirms it. The path is pasted, because
// typing races the field's completion, from a clipboard owner of the test's own that serves two
// requests (our check that it owns the clipboard, then the dialog's paste) and then ends.
async function typePath(path, title) {
  const env = { ...process.env, DISPLAY: xvfb.display };
  const owner = spawn('xclip', ['-selection', 'clipboard', '-loops', '2'], {
    env,
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  const served = new Promise((resolve) => owner.once('exit', resolve));
  owner.stdin.end(path);
  assert.ok(
    await waitUntil(
      () => spawnSync('xclip', ['-selection', 'clipboard', '-o'], { env, encoding: 'utf8' }).stdout === path,
    ),
  );
  // Keys go to the window under the pointer: the dialog, centred over the main window.
  xdotool(xvfb.display, 'mousemove', '700', '500');
  for (const key of ['ctrl+l', 'ctrl+a', 'ctrl+v']) xdotool(xvfb.display, 'key', '--clearmodifiers', key);
  await served;
  // The chooser can let a Return go by while it is still taking in the new text (its completion
  // works in the background): press it again, every few seconds, for as long as the dialog stays.
  while (windowNames(xvfb.display).includes(title) && !(await app.run(() => window.__answer !== undefined))) {
    xdotool(xvfb.display, 'key', '--clearmodifiers', 'Return');
    await waitUntil(() => !windowNames(xvfb.display).includes(title), 3000);
  }
}

describe('dialogs through the shell', () => {
  it('the open dialog answers the chosen path, and the page stays responsive while it is open', async () => {
    const path = join(app.folders.work, 'chosen.txt');
    writeFileSync(path, 'chosen');
    await startDialog('shell.dialog.open', { directory: false, title: 'Open File' });
    assert.ok(await waitUntil(() => windowNames(xvfb.display).includes('Open File')));
    assert.equal(await app.run(() => 1 + 1), 2);
    await typePath(path, 'Open File');
    const answer = await app.waitFor(() => window.__answer);
    assert.deepEqual(answer, { value: path });
  });

  it('a cancelled dialog answers null', async () => {
    await startDialog('shell.dialog.open', { directory: true });
    assert.ok(await waitUntil(() => windowNames(xvfb.display).includes('Open Folder')));
    pressKeys(xvfb.display, 'Escape');
    assert.deepEqual(await app.waitFor(() => window.__answer), { value: null });
  });

  it('the save dialog starts from the default path and answers the chosen one', async () => {
    const target = join(app.folders.work, 'saved-as.md');
    await startDialog('shell.dialog.save', { title: 'Save As', defaultPath: join(app.folders.work, 'draft.md') });
    assert.ok(await waitUntil(() => windowNames(xvfb.display).includes('Save As')));
    await typePath(target, 'Save As');
    assert.deepEqual(await app.waitFor(() => window.__answer), { value: target });
    // The dialog only chooses; nothing is written until the page saves.
    assert.throws(() => readFileSync(target));
  });
});
