// The tabs open at Quit come back at the next start: same files, same order, same active tab and
// caret, with settings.json left in its own format.
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb, waitForExit } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { pressKeys, xdotool } from '../lib/x11.mjs';

let xvfb;
let folders;
let app;
let settingsPath;

before(async () => {
  xvfb = await startXvfb();
  folders = scratchFolders();
  for (const name of ['a.txt', 'b.txt', 'c.txt']) {
    writeFileSync(
      join(folders.work, name),
      Array.from({ length: 30 }, (_, i) => `${name} line ${i + 1}`).join('\n') + '\n',
    );
  }
  writeFileSync(join(folders.work, 'gone.txt'), 'soon gone\n');
  writeFileSync(
    join(folders.work, 'long.txt'),
    Array.from({ length: 400 }, (_, i) => `long line ${i + 1}`).join('\n') + '\n',
  );
  settingsPath = seedSettings(folders, { workspace: { rootPath: folders.work, expandedNodes: [folders.work] } });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const tabNames = () =>
  app.run(() => [...document.querySelectorAll('.tab .tab-label')].map((label) => label.textContent));
const activeName = () => app.run(() => document.querySelector('.tab.active .tab-label')?.textContent ?? null);

// A double-click on a tree file keeps its tab.
async function keepFromTree(name) {
  await app.run((n) => {
    const node = [...document.querySelectorAll('.tree-node.file-node')].find(
      (b) => b.querySelector('.tree-name').textContent === n,
    );
    node.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
    node.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 2 }));
  }, name);
  await app.waitFor(
    (n) => [...document.querySelectorAll('.tab:not(.preview) .tab-label')].some((l) => l.textContent === n),
    20000,
    name,
  );
}

async function quitAndWait() {
  const processes = app.descendants();
  pressKeys(xvfb.display, 'ctrl+q');
  assert.ok(await waitForExit(processes[0], 15000), 'the application ended');
  await app.quit();
}

describe('the session across a Quit', () => {
  it('brings back the three tabs, their order, the active one and its caret; a gone file is left out', async () => {
    const settingsBefore = readFileSync(settingsPath, 'utf8');
    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(() => document.querySelectorAll('.tree-node.file-node').length === 5, 15000);
    for (const name of ['a.txt', 'gone.txt', 'b.txt', 'c.txt']) await keepFromTree(name);
    assert.deepEqual(await tabNames(), ['a.txt', 'gone.txt', 'b.txt', 'c.txt']);
    await app.run(() => [...document.querySelectorAll('.tab')].find((t) => t.textContent.includes('b.txt')).click());
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'b.txt', 5000);
    // The tabs open before the editor's code has loaded, which takes longer on a busy machine.
    await app.waitFor(() => !!document.querySelector('.monaco-editor textarea'), 20000);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+End');
    await app.waitFor(() => document.querySelector('.status-position')?.textContent === 'Ln 31, Col 1', 5000);
    await quitAndWait();

    const stored = JSON.parse(readFileSync(join(folders.state, 'com.kestrow.tessary', 'session.json'), 'utf8'));
    assert.deepEqual(
      stored.tabs.map((t) => t.path.slice(folders.work.length + 1)),
      ['a.txt', 'gone.txt', 'b.txt', 'c.txt'],
    );
    // settings.json keeps exactly its own keys.
    assert.deepEqual(
      Object.keys(JSON.parse(readFileSync(settingsPath, 'utf8'))),
      Object.keys(JSON.parse(settingsBefore)),
    );

    rmSync(join(folders.work, 'gone.txt'));

    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(() => document.querySelectorAll('.tab').length === 3, 20000);
    assert.deepEqual(await tabNames(), ['a.txt', 'b.txt', 'c.txt']);
    assert.equal(await activeName(), 'b.txt');
    await app.waitFor(() => document.querySelector('.status-position')?.textContent === 'Ln 31, Col 1', 20000);
    assert.equal(await app.run(() => document.querySelector('.open-error')?.textContent ?? null), null);
  });

  it('brings back where a long document was scrolled to, not only its caret', async () => {
    await keepFromTree('long.txt');
    await app.waitFor(
      () => document.querySelector('.monaco-editor .view-lines')?.textContent.includes('long\u00a0line\u00a01'),
      20000,
    );
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    // Line 200 at the caret, with the view scrolled further down by the wheel's worth of a page.
    pressKeys(xvfb.display, 'ctrl+g');
    await app.waitFor(() => !!document.querySelector('.quick-input-widget input'), 5000);
    xdotool(xvfb.display, 'type', '--delay', '20', '200');
    pressKeys(xvfb.display, 'Return');
    await app.waitFor(() => document.querySelector('.status-position')?.textContent === 'Ln 200, Col 1', 5000);
    const shownLines = () =>
      app.run(() =>
        [...document.querySelectorAll('.monaco-editor .view-lines .view-line')].map((l) =>
          l.textContent.replace(/\u00a0/g, ' '),
        ),
      );
    await app.waitFor(
      () => document.querySelector('.monaco-editor .view-lines')?.textContent.includes('long\u00a0line\u00a0200'),
      5000,
    );
    const before = (await shownLines()).filter((l) => l.startsWith('long line')).sort();
    await quitAndWait();

    const stored = JSON.parse(readFileSync(join(folders.state, 'com.kestrow.tessary', 'session.json'), 'utf8'));
    const entry = stored.tabs.find((t) => t.path.endsWith('/long.txt'));
    assert.equal(entry.line, 200);
    assert.ok(entry.scrollTop > 0, `the scroll is kept, have ${JSON.stringify(entry)}`);

    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'long.txt', 20000);
    await app.waitFor(() => document.querySelector('.status-position')?.textContent === 'Ln 200, Col 1', 20000);
    await app.waitFor(
      () => document.querySelector('.monaco-editor .view-lines')?.textContent.includes('long\u00a0line\u00a0200'),
      20000,
    );
    assert.deepEqual((await shownLines()).filter((l) => l.startsWith('long line')).sort(), before);
  });
});
