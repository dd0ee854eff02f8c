// The editor reached from outside its window: arguments on its command line, and a second start
// that hands its paths to the running editor.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { binary, launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { pressKeys, waitUntil, xdotool } from '../lib/x11.mjs';

async function waitUntilAsync(check, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline && !(await check())) await new Promise((r) => setTimeout(r, 100));
}

describe('options that print and end', () => {
  const run = (...args) => {
    const env = { ...process.env };
    // No display: printing must not need a window.
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    return spawnSync(binary, args, { env, encoding: 'utf8', timeout: 20000 });
  };

  it('--version prints the version, then copyright and licence lines as GNU programs do, and exits 0', () => {
    const result = run('--version');
    assert.equal(result.status, 0, result.stderr);
    const lines = result.stdout.split('\n');
    assert.match(lines[0], /^vellix-editor \(Vellix Editor\) \d+\.\d+\.\d+$/);
    assert.match(lines[1], /^Copyright \(C\) \d{4} Kestrow$/);
    assert.match(lines[2], /^License: /);
    assert.equal(lines.at(-1), '');
  });

  it('--help prints the usage and exits 0', () => {
    const result = run('--help');
    assert.equal(result.status, 0, result.stderr);
    assert.match(result.stdout, /^usage: vellix-editor /);
  });

  it('an unknown option prints one usage line on standard error and exits 2', () => {
    const result = run('--frobnicate', 'x.txt');
    assert.equal(result.status, 2);
    assert.equal(result.stdout, '');
    const lines = result.stderr.split('\n').filter(Boolean);
    assert.equal(lines.length, 1, result.stderr);
    assert.match(lines[0], /unknown option '--frobnicate'.*usage: vellix-editor/);
  });
});

describe('paths on the command line and from a second start', () => {
  let xvfb;
  let app;
  let folders;
  let project;

  const text = () => app.editorText();

  const tabs = () =>
    app.run(() =>
      [...document.querySelectorAll('.tabs .tab')].map((tab) => ({
        path: tab.title,
        active: tab.classList.contains('active'),
        dirty: !!tab.querySelector('.tab-dirty'),
      })),
    );

  before(async () => {
    xvfb = await startXvfb();
    folders = scratchFolders();
    project = join(folders.work, 'project');
    mkdirSync(project);
    writeFileSync(join(project, 'inside-project.txt'), 'in the folder\n');
    writeFileSync(join(folders.work, 'first.txt'), 'first file\n');
    writeFileSync(join(folders.work, 'second.txt'), 'second file\n');
    writeFileSync(join(folders.work, 'later.txt'), 'handed over\n');
    // Relative paths are taken from the working folder the editor was started in.
    app = await launchApp({
      display: xvfb.display,
      folders,
      cwd: folders.work,
      args: ['first.txt', project, './second.txt', 'missing.txt'],
    });
  });

  after(async () => {
    await app?.quit();
    app?.cleanup();
    xvfb?.stop();
  });

  it('opens each file in a tab, the last one active, and the folder as the workspace', async () => {
    await app.waitFor(() => document.querySelectorAll('.tabs .tab').length === 2, 20000);
    assert.deepEqual(await tabs(), [
      { path: join(folders.work, 'first.txt'), active: false, dirty: false },
      { path: join(folders.work, 'second.txt'), active: true, dirty: false },
    ]);
    await app.waitFor(
      () => document.querySelector('.workspace-tree')?.textContent.includes('inside-project.txt'),
      10000,
    );
  });

  it('shows the error of a missing path in the banner', async () => {
    const banner = await app.waitFor(() => document.querySelector('.open-error')?.textContent, 10000);
    assert.equal(banner, 'missing.txt: No such file or directory (os error 2)');
  });

  it('a second start hands its path over, keeps the unsaved tab, and exits 0', async () => {
    // Make the active tab dirty with real typing.
    await app.waitFor(() => !!document.querySelector('.monaco-editor textarea'), 20000);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+Home');
    xdotool(xvfb.display, 'type', '--delay', '30', 'unsaved ');
    // Every typed key in the document before the second start, whatever the machine's load.
    await waitUntilAsync(async () => (await text()).startsWith('unsaved second file'), 20000);
    assert.match(await text(), /^unsaved second file/);
    await app.waitFor(() => !!document.querySelector('.tab-dirty'), 5000);

    const second = spawn(binary, ['later.txt'], { cwd: folders.work, env: app.env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    second.stdout.on('data', (c) => (output += c));
    second.stderr.on('data', (c) => (output += c));
    const status = await new Promise((resolve) => second.on('exit', (code) => resolve(code)));
    assert.equal(status, 0, output);

    await app.waitFor(() => document.querySelectorAll('.tabs .tab').length === 3, 10000);
    const now = await tabs();
    assert.deepEqual(
      now.map((tab) => tab.path),
      ['first.txt', 'second.txt', 'later.txt'].map((name) => join(folders.work, name)),
    );
    assert.equal(now[2].active, true);
    assert.equal(now[1].dirty, true);
    // The unsaved text is still in its tab.
    await app.run(() => [...document.querySelectorAll('.tabs .tab')][1].click());
    await app.waitFor(() => document.querySelector('.tabs .tab.active')?.title.endsWith('second.txt'), 5000);
    await waitUntilAsync(async () => (await text()).includes('second file'), 10000);
    assert.match(await text(), /^unsaved second file/);
    // Still one editor window on the display.
    const windows = spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'com.kestrow.tessary'], {
      env: { ...process.env, DISPLAY: xvfb.display },
      encoding: 'utf8',
    })
      .stdout.trim()
      .split('\n')
      .filter(Boolean);
    assert.equal(windows.length, 1, windows.join(' '));
  });

  it('keys typed just before a second start land in the tab they were typed in, all of them', async () => {
    writeFileSync(join(folders.work, 'third.txt'), 'third file\n');
    await app.run(() => [...document.querySelectorAll('.tabs .tab')][1].click());
    await app.waitFor(() => document.querySelector('.tabs .tab.active')?.title.endsWith('second.txt'), 5000);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+Home');
    // A burst, and the second start at once: most keys are still queued for the page when it asks.
    // xdotool waits for the display to have made every key event before it ends (closing its
    // connection syncs it), so the window has them all before the second start asks.
    const burst = 'a burst of keys typed as fast as the display takes them ';
    xdotool(xvfb.display, 'type', '--delay', '0', burst);
    const second = spawn(binary, ['third.txt'], { cwd: folders.work, env: app.env, stdio: 'ignore' });
    assert.equal(await new Promise((resolve) => second.on('exit', (code) => resolve(code))), 0);
    await app.waitFor(() => document.querySelector('.tabs .tab.active')?.title.endsWith('third.txt'), 20000);
    await waitUntilAsync(async () => (await text()).includes('third file'), 10000);
    assert.equal(await text(), 'third file\n');
    await app.run(() => [...document.querySelectorAll('.tabs .tab')][1].click());
    await app.waitFor(() => document.querySelector('.tabs .tab.active')?.title.endsWith('second.txt'), 5000);
    await waitUntilAsync(async () => (await text()).startsWith(burst), 10000);
    assert.match(await text(), new RegExp(`^${burst}unsaved second file`));
  });

  it('without a session bus a start opens its own window', async () => {
    const editorWindows = () =>
      spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'com.kestrow.tessary'], {
        env: { ...process.env, DISPLAY: xvfb.display },
        encoding: 'utf8',
      })
        .stdout.trim()
        .split('\n')
        .filter(Boolean).length;
    const env = { ...app.env, DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(folders.root, 'no-bus')}` };
    const separate = spawn(binary, [], { env, stdio: 'ignore' });
    const exited = new Promise((resolve) => separate.on('exit', (code, signal) => resolve(code ?? signal)));
    try {
      assert.ok(await waitUntil(() => editorWindows() === 2, 30000), 'no second window appeared');
    } finally {
      separate.kill();
      await exited;
    }
    // The display takes a moment to unmap the ended editor's window, more on a busy machine.
    assert.ok(await waitUntil(() => editorWindows() === 1, 10000), `windows: ${editorWindows()}`);
  });

  it('the window carries the class and icon the desktop entry names', async () => {
    const search = () =>
      spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'com.kestrow.tessary'], {
        env: { ...process.env, DISPLAY: xvfb.display },
        encoding: 'utf8',
      })
        .stdout.trim()
        .split('\n')
        .filter(Boolean);
    // On a busy machine the display may still be unmapping the window of the start before.
    assert.ok(await waitUntil(() => search().length === 1, 10000), `windows: ${search().join(' ')}`);
    const [window] = search();
    const props = spawnSync(
      'xprop',
      ['-display', xvfb.display, '-id', window, 'WM_CLASS', '_GTK_APPLICATION_ID', '_NET_WM_ICON'],
      {
        encoding: 'utf8',
      },
    ).stdout;
    assert.match(props, /WM_CLASS\(STRING\) = "com\.kestrow\.tessary", "com\.kestrow\.tessary"/);
    assert.match(props, /_GTK_APPLICATION_ID\(UTF8_STRING\) = "com\.kestrow\.tessary"/);
    assert.match(props, /_NET_WM_ICON\(CARDINAL\) = /);
  });
});
