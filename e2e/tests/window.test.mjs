import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PATIENCE_MS, binary, launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { recordingOpener } from '../lib/stand-ins.mjs';

describe('start-up without a display', () => {
  it('prints one line on standard error and exits with 101', () => {
    const folders = scratchFolders();
    const env = { ...process.env, HOME: folders.home, XDG_CONFIG_HOME: folders.config, TMPDIR: folders.tmp };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const result = spawnSync(binary, [], { env, encoding: 'utf8', timeout: PATIENCE_MS });
    assert.equal(result.status, 101);
    const lines = result.stderr.split('\n').filter(Boolean);
    assert.equal(lines.length, 1, result.stderr);
    // Named by the program, as command-line tools name their errors.
    assert.match(lines[0], /^vellix-editor: running the application failed: cannot open a display/);
  });
});

describe('the window "main"', () => {
  let xvfb;
  let app;
  let opener;

  before(async () => {
    xvfb = await startXvfb();
    const folders = scratchFolders();
    opener = recordingOpener(folders);
    app = await launchApp({ display: xvfb.display, folders, extraEnv: opener.env });
  });

  after(async () => {
    await app?.quit();
    app?.cleanup();
    xvfb?.stop();
  });

  it('opens at 1480 x 920 with the title "Vellix Editor"', async () => {
    const size = await app.invoke('shell.window.inner_size', {});
    assert.ok(size.ok, size.error);
    // The web view fills the window below its menu bar.
    assert.equal(size.value.width, 1480);
    assert.ok(size.value.height <= 920 && size.value.height >= 860, `height ${size.value.height}`);
    assert.deepEqual(await app.invoke('shell.window.outer_size', {}), {
      ok: true,
      value: { width: 1480, height: 920 },
    });
    assert.deepEqual(await app.invoke('shell.window.title', {}), { ok: true, value: 'Vellix Editor' });
    // The system lists the window under that title.
    const tree = spawnSync('xwininfo', ['-display', xvfb.display, '-root', '-tree'], { encoding: 'utf8' }).stdout;
    assert.match(tree, /"Vellix Editor": \("com\.kestrow\.tessary" "com\.kestrow\.tessary"\)/);
  });

  it('lets the window manager tile it at half of a 1366 x 768 screen', async () => {
    const found = spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'com.kestrow.tessary'], {
      env: { ...process.env, DISPLAY: xvfb.display },
      encoding: 'utf8',
    })
      .stdout.trim()
      .split('\n')
      .filter(Boolean);
    assert.equal(found.length, 1, found.join(' '));
    const hints = spawnSync('xprop', ['-display', xvfb.display, '-id', found[0], 'WM_NORMAL_HINTS'], {
      encoding: 'utf8',
    }).stdout;
    const minimum = /minimum size: (\d+) by (\d+)/.exec(hints);
    assert.ok(minimum, hints);
    // Half the width, and the height under a top bar and the window's own title bar.
    assert.ok(Number(minimum[1]) <= 683, `minimum width ${minimum[1]}`);
    assert.ok(Number(minimum[2]) <= 768 - 32 - 40, `minimum height ${minimum[2]}`);
  });

  it('hands web links that would open a new window to the system handler', async () => {
    // A real click: links opened by script without a user gesture are blocked as pop-ups.
    for (const [id, href] of [
      ['web-link', 'https://example.com/docs?q=1'],
      ['mail-link', 'mailto:someone@example.com'],
    ]) {
      await app.run(
        (linkId, target) => {
          const link = document.createElement('a');
          link.id = linkId;
          link.href = target;
          link.target = '_blank';
          link.textContent = linkId;
          link.style.cssText = 'position:fixed;top:10px;left:10px;z-index:99999;padding:8px;background:#fff';
          document.body.appendChild(link);
        },
        id,
        href,
      );
      const element = await app.driver.findElement('css selector', `#${id}`);
      await app.driver.elementClick(Object.values(element)[0]);
      await app.run((linkId) => document.getElementById(linkId).remove(), id);
    }
    const deadline = Date.now() + PATIENCE_MS;
    while (opener.opened().length < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(opener.opened().sort(), ['https://example.com/docs?q=1', 'mailto:someone@example.com']);
  });

  it('never navigates away from the application origin', async () => {
    await app.run(() => {
      location.href = 'https://example.com/';
    });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await app.run(() => location.origin), 'vellix://localhost');
  });

  it('reveals a file by opening its folder when no file manager answers on the bus', async () => {
    const before = opener.opened().length;
    const file = join(app.folders.work, 'shown.txt');
    writeFileSync(file, '');
    assert.deepEqual(await app.invoke('shell.opener.reveal', { path: file }), { ok: true, value: null });
    const deadline = Date.now() + PATIENCE_MS;
    while (opener.opened().length === before && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(opener.opened().slice(before), [app.folders.work]);
  });

  it('reveals only absolute paths, so no path can pass for an option of the opener', async () => {
    const before = opener.opened().length;
    for (const path of ['--help/x', '-x', 'relative/file.txt', '']) {
      const answer = await app.invoke('shell.opener.reveal', { path });
      assert.deepEqual(
        answer,
        { ok: false, error: 'only an absolute path can be revealed', errorType: 'string' },
        path,
      );
    }
    const answer = await app.invoke('shell.opener.reveal', { path: join(app.folders.work, 'a\u0000b') });
    assert.equal(answer.ok, false);
    assert.match(answer.error, /`path`.*shell\.opener\.reveal.*NUL/);
    // A good call afterwards is the only one that reaches the opener.
    const file = join(app.folders.work, 'shown-again.txt');
    writeFileSync(file, '');
    assert.deepEqual(await app.invoke('shell.opener.reveal', { path: file }), { ok: true, value: null });
    const deadline = Date.now() + 8000;
    while (opener.opened().length === before && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(opener.opened().slice(before), [app.folders.work]);
  });

  it('refuses to open a file path with the default application', async () => {
    const answer = await app.invoke('shell.opener.open_url', { url: '/etc/passwd' });
    assert.equal(answer.ok, false);
  });
});
