// The editor on a Wayland compositor (weston, headless) with no X server in reach: the window
// opens, the page answers the host, a file given on the command line opens, and a second start
// hands its file over. GDK_BACKEND=wayland makes GTK fail rather than fall back to X.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { binary, launchApp, scratchFolders, startWeston } from '../lib/harness.mjs';

let weston;
let app;
let folders;

before(async () => {
  folders = scratchFolders();
  weston = await startWeston(folders.runtime);
  writeFileSync(join(folders.work, 'on-wayland.txt'), 'from the command line\n');
  writeFileSync(join(folders.work, 'handed-over.txt'), 'from a second start\n');
  app = await launchApp({
    display: undefined,
    wayland: weston.socket,
    folders,
    cwd: folders.work,
    args: ['on-wayland.txt'],
  });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  weston?.stop();
});

const tabPaths = () => app.run(() => [...document.querySelectorAll('.tabs .tab')].map((tab) => tab.title));

describe('the editor under a Wayland compositor', () => {
  it('shows its window and the page answers the host', async () => {
    assert.deepEqual(await app.invoke('shell.window.is_visible', {}), { ok: true, value: true });
    assert.deepEqual(await app.invoke('shell.app.name', {}), { ok: true, value: 'Vellix Editor' });
    const listing = await app.invoke('list_dir', { path: folders.work });
    assert.equal(listing.ok, true, listing.error);
  });

  it('opens the file given on the command line', async () => {
    await app.waitFor(() => document.querySelectorAll('.tabs .tab').length === 1, 20000);
    assert.deepEqual(await tabPaths(), [join(folders.work, 'on-wayland.txt')]);
  });

  it('a second start hands its file to the running editor and exits 0', async () => {
    const second = spawn(binary, ['handed-over.txt'], {
      cwd: folders.work,
      env: app.env,
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    second.stderr.on('data', (chunk) => (stderr += chunk));
    const status = await new Promise((resolve) => second.on('exit', resolve));
    assert.equal(status, 0, stderr);
    await app.waitFor(() => document.querySelectorAll('.tabs .tab').length === 2, 10000);
    assert.deepEqual(
      await tabPaths(),
      ['on-wayland.txt', 'handed-over.txt'].map((name) => join(folders.work, name)),
    );
  });
});
