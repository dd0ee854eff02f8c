// The window's title, Reopen Closed Tab, zoom and tab dragging in the real window, driven by real
// X key presses and pointer moves.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { pressKeys, waitUntil, xdotool } from '../lib/x11.mjs';

let xvfb;
let app;
let folders;
let work;

const names = ['report.md', 'notes.txt', 'todo.txt'];
const settingsPath = () => join(folders.config, 'com.kestrow.tessary', 'settings.json');

before(async () => {
  xvfb = await startXvfb();
  folders = scratchFolders();
  work = folders.work;
  // A report long enough to scroll, so that its caret and scroll can be told from the top.
  writeFileSync(
    join(work, 'report.md'),
    Array.from({ length: 400 }, (_, i) => `line ${i + 1} of the report`).join('\n'),
  );
  writeFileSync(join(work, 'notes.txt'), 'notes\n');
  writeFileSync(join(work, 'todo.txt'), 'todo\n');
  app = await launchApp({ display: xvfb.display, folders, args: names.map((name) => join(work, name)) });
  await app.waitFor((n) => document.querySelectorAll('.tab').length === n, 30000, names.length);
  await app.waitFor(() => !!document.querySelector('.monaco-editor .view-lines .view-line'), 30000);
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const tabNames = () =>
  app.run(() => [...document.querySelectorAll('.tab .tab-label')].map((label) => label.textContent));

/** The title the X server lists for the editor's window. */
function listedTitle() {
  const tree = spawnSync('xwininfo', ['-display', xvfb.display, '-root', '-tree'], { encoding: 'utf8' }).stdout;
  return /0x[0-9a-f]+ "([^"]*)": \("com\.kestrow\.tessary"/.exec(tree)?.[1] ?? null;
}

async function waitForTitle(expected) {
  await waitUntil(() => listedTitle() === expected, 20000);
  assert.equal(listedTitle(), expected);
  assert.deepEqual(await app.invoke('shell.window.title', {}), { ok: true, value: expected });
}

// Screen position of a point of the page at zoom 100, from where the page sees the pointer once.
async function screenPoint(selector, index = 0, dx = 0.5) {
  const offset = await app.pagePointerOffset(xvfb.display);
  const [x, y] = await app.waitFor(
    (s, i, fx) => {
      const r = document.querySelectorAll(s)[i]?.getBoundingClientRect();
      return r ? [r.x + r.width * fx, r.y + r.height / 2] : null;
    },
    5000,
    selector,
    index,
    dx,
  );
  return [Math.round(x + offset[0]), Math.round(y + offset[1])];
}

async function showTab(name) {
  const index = (await tabNames()).indexOf(name);
  const [x, y] = await screenPoint('.tab .tab-label', index);
  xdotool(xvfb.display, 'mousemove', String(x), String(y), 'click', '1');
  await app.waitFor((n) => document.querySelector('.tab.active .tab-label')?.textContent === n, 10000, name);
}

async function focusEditor() {
  // The middle of the editor's box: its lines' box is as long as the whole document.
  const [x, y] = await screenPoint('.monaco-editor');
  xdotool(xvfb.display, 'mousemove', String(x), String(y), 'click', '1');
  await app.waitFor(() => document.activeElement?.classList.contains('inputarea'), 10000);
}

const keys = (...list) => {
  for (const key of list) xdotool(xvfb.display, 'key', '--clearmodifiers', key);
};

describe('the window title', () => {
  it('names the document shown, marked while it has unsaved changes', async () => {
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'todo.txt', 20000);
    await waitForTitle('todo.txt — Vellix Editor');
    await showTab('notes.txt');
    await waitForTitle('notes.txt — Vellix Editor');
    await focusEditor();
    keys('x');
    await waitForTitle('• notes.txt — Vellix Editor');
    keys('ctrl+z');
    await waitForTitle('notes.txt — Vellix Editor');
  });
});

describe('Reopen Closed Tab', () => {
  it('opens the last closed tab again in its place, with its caret and scroll', async () => {
    await showTab('report.md');
    await focusEditor();
    // To the end of the report and back up a little: the caret and the scroll are far from the top.
    keys('ctrl+End', 'Up', 'Up', 'End');
    await app.waitFor(() => document.querySelector('.status-position')?.textContent === 'Ln 398, Col 23', 10000);
    const scrolled = await app.waitFor(() => {
      const top = Math.min(
        ...[...document.querySelectorAll('.margin-view-overlays .line-numbers')].map((n) => Number(n.textContent)),
      );
      return top > 300 ? top : null;
    }, 10000);
    keys('ctrl+w');
    await app.waitFor(
      () => ![...document.querySelectorAll('.tab .tab-label')].some((l) => l.textContent === 'report.md'),
      10000,
    );
    // Another tab closed after it, to be reopened first.
    keys('ctrl+w');
    await app.waitFor(() => document.querySelectorAll('.tab').length === 1, 10000);

    pressKeys(xvfb.display, 'ctrl+shift+t');
    await app.waitFor(() => document.querySelectorAll('.tab').length === 2, 10000);
    pressKeys(xvfb.display, 'ctrl+shift+t');
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'report.md', 10000);
    assert.deepEqual(await tabNames(), names);
    await app.waitFor(() => document.querySelector('.status-position')?.textContent === 'Ln 398, Col 23', 10000);
    const top = await app.waitFor(() => {
      const shown = [...document.querySelectorAll('.margin-view-overlays .line-numbers')].map((n) =>
        Number(n.textContent),
      );
      return shown.length ? Math.min(...shown) : null;
    }, 10000);
    assert.equal(top, scrolled);
  });
});

describe('zoom', () => {
  const zoomShown = () => app.run(() => document.querySelector('.app-shell').style.getPropertyValue('--page-zoom'));
  const savedZoom = () => {
    try {
      return JSON.parse(readFileSync(settingsPath(), 'utf8')).zoom ?? null;
    } catch {
      return undefined;
    }
  };

  it('steps in, out and back, and is saved only while it is not 100', async () => {
    await focusEditor();
    const steps = [
      ['ctrl+equal', '1.1', 110],
      ['ctrl+equal', '1.25', 125],
      ['ctrl+minus', '1.1', 110],
      ['ctrl+0', '', null],
      ['ctrl+minus', '0.9', 90],
    ];
    for (const [key, css, saved] of steps) {
      keys(key);
      await app
        .waitFor((z) => document.querySelector('.app-shell').style.getPropertyValue('--page-zoom') === z, 10000, css)
        .catch(async () => assert.equal(await zoomShown(), css, key));
      await waitUntil(() => savedZoom() === saved, 10000);
      assert.equal(savedZoom(), saved, `saved after ${key}`);
    }
  });

  it('puts the caret where the zoomed text is clicked', async () => {
    keys('ctrl+0', 'ctrl+equal', 'ctrl+equal', 'ctrl+equal');
    await app.waitFor(
      () => document.querySelector('.app-shell').style.getPropertyValue('--page-zoom') === '1.5',
      10000,
    );
    await showTab('report.md');
    // Where line N is drawn on the screen: its place in the page's own pixels, times the zoom.
    const target = await app.waitFor(() => {
      const lines = [...document.querySelectorAll('.monaco-editor .view-line')].sort(
        (a, b) => parseFloat(a.style.top) - parseFloat(b.style.top),
      );
      const line = lines[5];
      if (!line) return null;
      let x = 0;
      let y = 0;
      for (let node = line; node; node = node.offsetParent) {
        x += node.offsetLeft;
        y += node.offsetTop;
      }
      return { text: line.textContent.replace(/\u00a0/g, ' '), x: x + 30, y: y + line.offsetHeight / 2 };
    }, 10000);
    const zoom = 1.5;
    const offset = await app.pagePointerOffset(xvfb.display);
    xdotool(
      xvfb.display,
      'mousemove',
      String(Math.round(offset[0] + target.x * zoom)),
      String(Math.round(offset[1] + target.y * zoom)),
      'click',
      '1',
    );
    const line = Number(/^line (\d+) /.exec(target.text)[1]);
    await app
      .waitFor((n) => document.querySelector('.status-position')?.textContent.startsWith(`Ln ${n},`), 10000, line)
      .catch(async () =>
        assert.fail(
          `clicked line ${line}, caret at ${await app.run(() => document.querySelector('.status-position')?.textContent)}`,
        ),
      );
    keys('ctrl+0');
    await app.waitFor(() => document.querySelector('.app-shell').style.getPropertyValue('--page-zoom') === '', 10000);
  });
});

describe('dragging tabs', () => {
  // The drop mark's left edge and the right edge of each tab, in the strip's pixels.
  const markAt = () =>
    app.run(() => {
      const left = document.querySelector('.tabs').getBoundingClientRect().left;
      const mark = document.querySelector('.tab-drop-mark')?.getBoundingClientRect();
      return mark ? mark.left + mark.width / 2 - left : null;
    });
  const tabEdges = () =>
    app.run(() => {
      const left = document.querySelector('.tabs').getBoundingClientRect().left;
      const tabs = [...document.querySelectorAll('.tab')].map((tab) => tab.getBoundingClientRect());
      return [tabs[0].left - left, ...tabs.map((tab) => tab.right - left)];
    });

  // Presses on tab `from`, moves to `toX` and lets go (or presses Escape first); gives where the
  // drop mark stood once the pointer had arrived.
  async function dragTab(from, toX, expectedGap, { cancel = false } = {}) {
    const [x, y] = await screenPoint('.tab', from);
    const edges = await tabEdges();
    xdotool(xvfb.display, 'mousemove', String(x), String(y), 'mousedown', '1');
    // In steps, as a hand moves: the press turns into a drag only past a few pixels.
    for (let step = 1; step <= 4; step++) {
      xdotool(xvfb.display, 'mousemove', String(Math.round(x + ((toX - x) * step) / 4)), String(y));
    }
    await app
      .waitFor(
        (at) => {
          const left = document.querySelector('.tabs').getBoundingClientRect().left;
          const mark = document.querySelector('.tab-drop-mark')?.getBoundingClientRect();
          return mark && Math.abs(mark.left + mark.width / 2 - left - at) <= 2;
        },
        10000,
        edges[expectedGap],
      )
      .catch(async () => assert.fail(`drop mark at ${await markAt()}, gap ${expectedGap} at ${edges[expectedGap]}`));
    // Without --clearmodifiers, which would let go of the held button first.
    if (cancel) xdotool(xvfb.display, 'key', 'Escape');
    xdotool(xvfb.display, 'mouseup', '1');
    await app.waitFor(() => !document.querySelector('.tab-drop-mark'), 10000);
  }

  it('moves a tab to the gap the drop mark shows', async () => {
    assert.deepEqual(await tabNames(), names);
    // The first tab past the middle of the last: the mark after the last tab, and it goes there.
    const [endX] = await screenPoint('.tab', 2, 0.8);
    await dragTab(0, endX, 3);
    await app.waitFor(() => document.querySelector('.tab .tab-label')?.textContent === 'notes.txt', 10000);
    assert.deepEqual(await tabNames(), ['notes.txt', 'todo.txt', 'report.md']);
    // The last one back before the middle of the first: it goes first.
    const [startX] = await screenPoint('.tab', 0, 0.2);
    await dragTab(2, startX, 0);
    await app.waitFor(() => document.querySelector('.tab .tab-label')?.textContent === 'report.md', 10000);
    assert.deepEqual(await tabNames(), names);
    // Onto its own place: nothing moves.
    const [ownX] = await screenPoint('.tab', 1, 0.3);
    await dragTab(0, ownX, 1);
    assert.deepEqual(await tabNames(), names);
  });

  it('moves nothing when Escape ends the drag', async () => {
    const [endX] = await screenPoint('.tab', 2, 0.8);
    await dragTab(0, endX, 3, { cancel: true });
    assert.deepEqual(await tabNames(), names);
    // Nothing else was closed by that Escape either, and the tab pressed on is shown.
    assert.equal(await app.run(() => document.querySelectorAll('.tab').length), 3);
  });
});

describe('zoom at the next start', () => {
  it('is what it was at the last Quit', async () => {
    await focusEditor();
    keys('ctrl+equal');
    await waitUntil(() => /"zoom": 110\n\}$/.test(readFileSync(settingsPath(), 'utf8')), 10000);
    await app.quit();
    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(
      () => document.querySelector('.app-shell').style.getPropertyValue('--page-zoom') === '1.1',
      20000,
    );
  });
});
