// What a start meets on disk: a command-line path through a link and "..", a session file nested
// too deep to write out again, and a configuration folder that does not exist yet.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import {
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { binary, launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';

const IDENTIFIER = 'com.kestrow.tessary';

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(() => xvfb?.stop());

const editorText = (app) =>
  app.run(() =>
    [...document.querySelectorAll('.monaco-editor .view-lines .view-line')]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((line) => line.textContent.replace(/\u00a0/g, ' '))
      .join('\n'),
  );

describe('a command-line path through a link and ".."', () => {
  let app;
  let folders;
  after(async () => {
    await app?.quit();
    app?.cleanup();
  });

  it('opens the file cat reads, from this start and from a second one', async () => {
    folders = scratchFolders();
    //   work/real/sub/   work/real/f.txt   work/f.txt (what a textual ".." finds)   work/link -> real/sub
    mkdirSync(join(folders.work, 'real/sub'), { recursive: true });
    writeFileSync(join(folders.work, 'real/f.txt'), 'beside the target\n');
    writeFileSync(join(folders.work, 'real/g.txt'), 'handed over beside the target\n');
    writeFileSync(join(folders.work, 'f.txt'), 'decoy\n');
    writeFileSync(join(folders.work, 'g.txt'), 'decoy\n');
    symlinkSync('real/sub', join(folders.work, 'link'));
    assert.equal(readFileSync(`${folders.work}/link/../f.txt`, 'utf8'), 'beside the target\n');

    app = await launchApp({ display: xvfb.display, folders, cwd: folders.work, args: ['link/../f.txt'] });
    await app.waitFor(() => document.querySelectorAll('.tabs .tab').length === 1, 20000);
    assert.equal(await app.run(() => document.querySelector('.tabs .tab').title), join(folders.work, 'real/f.txt'));
    await app.waitFor(() => document.querySelector('.monaco-editor .view-line')?.textContent.includes('beside'), 20000);
    assert.match(await editorText(app), /^beside the target\n?$/);

    // A later start hands its path to this editor; GIO's own clean-up of it must not undo the
    // resolution.
    const second = spawn(binary, ['link/../g.txt'], { cwd: folders.work, env: app.env, stdio: 'ignore' });
    assert.equal(await new Promise((resolve) => second.on('exit', (code) => resolve(code))), 0);
    await app.waitFor(() => document.querySelectorAll('.tabs .tab').length === 2, 20000);
    assert.deepEqual(await app.run(() => [...document.querySelectorAll('.tabs .tab')].map((tab) => tab.title)), [
      join(folders.work, 'real/f.txt'),
      join(folders.work, 'real/g.txt'),
    ]);
  });
});

describe('a session file of 70,000 nested arrays', () => {
  let app;
  after(async () => {
    await app?.quit();
    app?.cleanup();
  });

  it('is set aside at start, named in the banner, and the editor runs on', async () => {
    const folders = scratchFolders();
    const dir = join(folders.state, IDENTIFIER);
    mkdirSync(dir, { recursive: true });
    const nested = '{"version":1,"tabs":' + '['.repeat(70000) + ']'.repeat(70000) + ',"active":-1}';
    writeFileSync(join(dir, 'session.json'), nested);

    app = await launchApp({ display: xvfb.display, folders });
    const banner = await app.waitFor(() => document.querySelector('.open-error')?.textContent, 20000);
    const kept = readdirSync(dir).filter((name) => name.startsWith('session-unreadable-'));
    assert.equal(kept.length, 1, readdirSync(dir).join(' '));
    assert.equal(
      banner,
      `Could not reopen the last session's tabs: session.json nests arrays and objects deeper than 1024 levels; it was kept as ${join(dir, kept[0])}`,
    );
    assert.equal(readFileSync(join(dir, kept[0]), 'utf8'), nested);
    assert.equal(statSync(join(dir, kept[0])).mode & 0o777, 0o600);
    assert.equal(existsSync(join(dir, 'session.json')), false);
    // The commands still answer: the command thread is alive.
    assert.deepEqual(await app.invoke('load_session', {}), { ok: true, value: null });
  });
});

describe('a configuration folder that does not exist yet', () => {
  let app;
  after(async () => {
    await app?.quit();
    app?.cleanup();
  });

  it('is made private, and so are the settings and the session written in it', async () => {
    const folders = scratchFolders();
    rmSync(folders.config, { recursive: true });
    app = await launchApp({ display: xvfb.display, folders });
    assert.equal((await app.invoke('save_session', { session: { version: 1, tabs: [], active: -1 } })).ok, true);
    await app.waitFor(() => performance.getEntriesByName('vellix:settings-loaded').length > 0, 20000);
    const saved = await app.invoke('load_settings', {});
    assert.equal(saved.ok, true);
    assert.equal((await app.invoke('save_settings', { settings: saved.value })).ok, true);

    const dir = join(folders.config, IDENTIFIER);
    const mode = (path) => statSync(path).mode & 0o777;
    assert.equal(mode(folders.config), 0o700);
    assert.equal(mode(dir), 0o700);
    assert.equal(mode(join(dir, 'settings.json')), 0o600);
    const stateDir = join(folders.state, IDENTIFIER);
    assert.equal(mode(stateDir), 0o700);
    assert.equal(mode(join(stateDir, 'session.json')), 0o600);
  });
});
