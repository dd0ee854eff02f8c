// Where a document opens and where the keys go after: a find-in-files result opens its file at
// the match, selected and in view (for a file already open too), and a new document made while
// the tree had the focus takes the keys typed next.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { pressKeys, xdotool } from '../lib/x11.mjs';

let xvfb;
let app;

// "needle" alone is found twice; "needle =" once, at line 250.
const LONG =
  Array.from({ length: 300 }, (_, i) =>
    i === 249 ? '    let needle = 250;' : i === 9 ? 'a needle in line 10' : `filler ${i + 1}`,
  ).join('\n') + '\n';

before(async () => {
  xvfb = await startXvfb();
  const folders = scratchFolders();
  writeFileSync(join(folders.work, 'long.txt'), LONG);
  writeFileSync(join(folders.work, 'short.txt'), 'short\n');
  seedSettings(folders, { workspace: { rootPath: folders.work, expandedNodes: [folders.work] } });
  app = await launchApp({ display: xvfb.display, folders });
  await app.waitFor(() => document.querySelectorAll('.tree-node.file-node').length === 2, 20000);
  await app.run(() => {
    window.__clicks = [];
    for (const type of ['mousedown', 'mouseup', 'click']) {
      window.addEventListener(
        type,
        (e) =>
          window.__clicks.push([
            type,
            e.detail,
            e.target.className,
            e.target.textContent?.slice(0, 20),
            Math.round(performance.now()),
          ]),
        true,
      );
    }
  });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

async function clickTreeFile(name) {
  const element = await app.driver.findElement(
    'xpath',
    `//*[@role='treeitem'][contains(@class,'tree-node')][.//*[contains(@class,'tree-name') and normalize-space(text())='${name}']]`,
  );
  // The rows below the open files and the search results move while those settle (seen moving
  // between a press and its release right after a result opened): click once the row stays put.
  let last = '';
  let steady = 0;
  for (let polls = 0; steady < 5 && polls < 200; polls++) {
    const now = JSON.stringify(await app.driver.getElementRect(Object.values(element)[0]));
    steady = now === last ? steady + 1 : 0;
    last = now;
    await new Promise((r) => setTimeout(r, 50));
  }
  await app.click(element);
  await app
    .waitFor((n) => document.querySelector('.tab.active .tab-label')?.textContent === n, 20000, name)
    .catch(async (error) => {
      const shown = await app.run(() => ({
        clicks: window.__clicks,
        tabs: [...document.querySelectorAll('.tab')].map((t) => t.className + ' ' + t.textContent),
        focus: document.activeElement?.className,
      }));
      assert.fail(`${error.message}; ${JSON.stringify(shown)}`);
    });
}

// The editor's selection, as its input field holds it, and whether line 250 is drawn.
const selectionShown = () =>
  app.run(() => {
    const input = document.querySelector('.monaco-editor textarea');
    const lines = [...document.querySelectorAll('.monaco-editor .view-lines .view-line')].map((l) =>
      l.textContent.replace(/\u00a0/g, ' '),
    );
    return {
      focused: document.activeElement === input,
      selected: input ? input.value.slice(input.selectionStart, input.selectionEnd) : null,
      lineInView: lines.includes('    let needle = 250;'),
    };
  });

async function openResult() {
  pressKeys(xvfb.display, 'ctrl+shift+f');
  await app.waitFor(() => document.activeElement?.classList.contains('workspace-search-input'), 10000);
  // The field keeps the last query: it is typed anew. Its beginnings find two lines, the whole query one.
  pressKeys(xvfb.display, 'ctrl+a');
  xdotool(xvfb.display, 'type', '--delay', '20', 'needle =');
  await app.waitFor(
    () => document.querySelectorAll('.search-result').length === 1 && !document.querySelector('.search-status'),
    20000,
  );
  await app.click(await app.driver.findElement('css selector', '.search-result'));
  await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'long.txt', 20000);
  await app
    .waitFor(() => {
      const input = document.querySelector('.monaco-editor textarea');
      return input && input.value.slice(input.selectionStart, input.selectionEnd) === 'needle =';
    }, 20000)
    .catch(async (error) => assert.fail(`${error.message}; shown ${JSON.stringify(await selectionShown())}`));
  assert.deepEqual(await selectionShown(), { focused: true, selected: 'needle =', lineInView: true });
}

describe('where documents open', () => {
  it('a find-in-files result opens its file at the match, selected and in view', async () => {
    await openResult();
  });

  it('the same for a result in a file already open, after the caret moved away', async () => {
    // A double click keeps the tab, so that the next file does not take its place.
    await app.run(() => {
      const node = [...document.querySelectorAll('.tree-node.file-node')].find(
        (b) => b.querySelector('.tree-name').textContent === 'long.txt',
      );
      node.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
      node.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 2 }));
    });
    await app.waitFor(() => !!document.querySelector('.tab:not(.preview)'), 10000);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+Home');
    await app.waitFor(() => document.querySelector('.status-position')?.textContent === 'Ln 1, Col 1', 10000);
    await clickTreeFile('short.txt');
    await openResult();
  });

  it('a file already open, chosen in the palette opened from the tree, takes the keys typed next', async () => {
    await clickTreeFile('short.txt');
    // The tree holds the focus, as after moving in it with the keyboard.
    await app.run(() =>
      [...document.querySelectorAll('.tree-node.file-node')].find((b) => b.textContent.includes('short.txt')).focus(),
    );
    await app.waitFor(() => document.activeElement?.classList.contains('tree-node'), 5000);
    pressKeys(xvfb.display, 'ctrl+p');
    await app.waitFor(() => document.activeElement?.classList.contains('palette-input'), 10000);
    xdotool(xvfb.display, 'type', '--delay', '20', 'long.txt');
    await app.waitFor(
      () => document.querySelector('.palette-item.highlighted')?.textContent.includes('long.txt'),
      10000,
    );
    pressKeys(xvfb.display, 'Return');
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'long.txt', 10000);
    await app.waitFor(() => document.activeElement === document.querySelector('.monaco-editor textarea'), 10000);
    pressKeys(xvfb.display, 'ctrl+Home');
    xdotool(xvfb.display, 'type', '--delay', '20', 'TYPED ');
    await app.waitFor(
      () => document.querySelector('.monaco-editor .view-lines')?.textContent.includes('TYPED\u00a0filler\u00a01'),
      10000,
    );
  });

  it('a new document made while the tree has the focus takes the keys typed next', async () => {
    await clickTreeFile('short.txt');
    await app.waitFor(() => document.activeElement?.classList.contains('tree-node'), 5000).catch(() => {});
    pressKeys(xvfb.display, 'ctrl+n');
    xdotool(xvfb.display, 'type', '--delay', '20', 'fresh words');
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'untitled', 10000);
    await app.waitFor(
      () =>
        [...document.querySelectorAll('.monaco-editor .view-lines .view-line')]
          .map((l) => l.textContent.replace(/\u00a0/g, ' '))
          .join('\n') === 'fresh words',
      10000,
    );
  });
});
