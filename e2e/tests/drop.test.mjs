// Files dragged from a file manager onto the window open as from the command line, and nothing
// dropped navigates the page away. A small GTK program stands in for the file manager.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { binary, launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { xdotool } from '../lib/x11.mjs';

const dragSource = join(dirname(binary), 'vellix_test_drag_source');

let xvfb;
let app;
let folders;

before(async () => {
  xvfb = await startXvfb();
  folders = scratchFolders();
  app = await launchApp({ display: xvfb.display, folders });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

// Shows the stand-in beside the editor window (which sits at 0,0 without a window manager),
// then drags from it onto the editor with the real pointer. Answers whether a drop site took it.
async function dragOnce(...items) {
  const source = spawn(dragSource, ['1600', '100', ...items], {
    env: { ...process.env, DISPLAY: xvfb.display, NO_AT_BRIDGE: '1' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let output = '';
  const said = (word) =>
    new Promise((resolve, reject) => {
      const check = () => output.includes(word) && resolve();
      source.stdout.on('data', (chunk) => {
        output += chunk;
        check();
      });
      source.on('exit', (code) => reject(new Error(`the drag source exited with ${code} before "${word}"`)));
      check();
    });
  try {
    await said('ready');
    xdotool(xvfb.display, 'mousemove', '1700', '200', 'mousedown', '1');
    for (const [x, y] of [
      [1690, 205],
      [1670, 210],
      [1500, 300],
      [900, 400],
      [700, 450],
      [705, 455],
    ]) {
      xdotool(xvfb.display, 'mousemove', String(x), String(y));
    }
    xdotool(xvfb.display, 'mouseup', '1');
    await said('ended');
    return !output.includes('failed');
  } finally {
    source.kill();
  }
}

// Under load the X drag protocol can lose a drag the pointer let go of too quickly (the stand-in
// says so); that is the test's input, not the editor, so such a drag is made again.
async function drop(...items) {
  for (let attempt = 1; attempt <= 3; attempt += 1) {
    if (await dragOnce(...items)) return;
  }
  throw new Error('no drag reached a drop site in 3 attempts');
}

describe('dropping files from a file manager', () => {
  it('opens a dropped file in a tab and a dropped folder as the workspace', async () => {
    const project = join(folders.work, 'dropped-project');
    mkdirSync(project);
    writeFileSync(join(project, 'inside-dropped.txt'), 'x\n');
    const file = join(folders.work, 'dropped.txt');
    writeFileSync(file, 'dropped text\n');
    await drop(project, file);
    await app.waitFor(
      (path) => [...document.querySelectorAll('.tabs .tab')].some((tab) => tab.title === path),
      15000,
      file,
    );
    await app.waitFor(
      () => document.querySelector('.workspace-tree')?.textContent.includes('inside-dropped.txt'),
      10000,
    );
  });

  it('a dropped web address opens nothing and leaves the page where it is', async () => {
    const before = await app.run(() => document.querySelectorAll('.tabs .tab').length);
    // The drop is over once the stand-in's drag has ended; by then nothing may have changed.
    await drop('https://example.com/');
    assert.equal(await app.run(() => location.href), 'vellix://localhost/index.html');
    assert.equal(await app.run(() => document.querySelectorAll('.tabs .tab').length), before);
  });
});
