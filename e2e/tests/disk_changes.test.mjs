// Open files changed by other programs while the real window shows them: a clean tab follows the
// disk, a dirty tab keeps its text under a notice, a save never overwrites an unseen change, and
// a deleted file's tab can be saved back.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { pressKeys, xdotool } from '../lib/x11.mjs';

let xvfb;
let app;
let root;
const logStart = Array.from(
  { length: 20000 },
  (_, i) => `12:00:${String(i % 60).padStart(2, '0')} request ${i} served\n`,
).join('');

const sh = (script) => execFileSync('sh', ['-c', script], { cwd: root, stdio: 'pipe' });
const git = (...args) =>
  execFileSync('git', ['-c', 'user.name=t', '-c', 'user.email=t@t', ...args], { cwd: root, stdio: 'pipe' });

before(async () => {
  xvfb = await startXvfb();
  const folders = scratchFolders();
  root = join(folders.work, 'repo');
  mkdirSync(root, { recursive: true });
  writeFileSync(join(root, 'a.txt'), 'one\ntwo\nthree\nfour\n');
  writeFileSync(join(root, 'b.txt'), 'bee\n');
  git('init', '-q', '-b', 'main');
  git('add', '.');
  git('commit', '-qm', 'first');
  git('checkout', '-qb', 'other');
  writeFileSync(join(root, 'a.txt'), 'one\ntwo\nthree (other branch)\nfour\nfive\n');
  git('commit', '-qam', 'other');
  git('checkout', '-q', 'main');
  writeFileSync(join(root, 'log.txt'), logStart);
  seedSettings(folders, { workspace: { rootPath: root, expandedNodes: [root] } });
  app = await launchApp({ display: xvfb.display, folders });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const editorText = () =>
  app.run(() =>
    [...document.querySelectorAll('.monaco-editor .view-lines .view-line')]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((line) => line.textContent.replace(/\u00a0/g, ' '))
      .join('\n'),
  );

async function waitForText(pattern, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  let text = '';
  while (Date.now() < deadline) {
    text = await editorText();
    if (pattern.test(text)) return text;
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.fail(`editor text ${JSON.stringify(text)} never matched ${pattern}`);
}

async function openFromTree(name) {
  const element = await app.driver.findElement(
    'xpath',
    `//*[@role='treeitem'][contains(@class,'tree-node')][.//*[contains(@class,'tree-name') and normalize-space(text())='${name}']]`,
  );
  await app.click(element);
  await app.waitFor((n) => document.querySelector('.tab.active .tab-label')?.textContent === n, 10000, name);
}

const clickButton = (selector, label) =>
  app.run(
    (s, l) => [...document.querySelectorAll(`${s} button`)].find((b) => b.textContent.trim() === l).click(),
    selector,
    label,
  );
const cursorText = () => app.run(() => document.querySelector('.status-position').textContent);
const isDirty = () => app.run(() => !!document.querySelector('.tab.active .tab-dirty'));

describe('files changed by other programs', () => {
  it('reloads a clean tab when a shell writes the file, keeping the cursor', async () => {
    await app.waitFor(() => document.querySelectorAll('.workspace-tree .tree-node').length >= 2, 15000);
    await openFromTree('a.txt');
    await waitForText(/^one\ntwo\nthree\nfour/, 20000);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    xdotool(xvfb.display, 'mousemove', '700', '500');
    pressKeys(xvfb.display, 'ctrl+Home', 'Down', 'Down', 'End');
    await app.waitFor(() => document.querySelector('.status-position').textContent === 'Ln 3, Col 6', 5000);

    const started = performance.now();
    sh("printf 'one\\ntwo\\nthree!\\nfour\\nfive\\n' > a.txt");
    await waitForText(/^one\ntwo\nthree!\nfour\nfive/);
    const elapsed = performance.now() - started;
    console.log(`# outside write to clean tab showing it: ${elapsed.toFixed(0)} ms`);
    assert.equal(await isDirty(), false);
    assert.equal(await cursorText(), 'Ln 3, Col 6');
  });

  it('follows a git checkout that replaces the file', async () => {
    sh('git checkout -q -- a.txt');
    await waitForText(/^one\ntwo\nthree\nfour\n?$/);
    git('checkout', '-q', 'other');
    await waitForText(/three \(other branch\)\nfour\nfive/);
    assert.equal(await isDirty(), false);
  });

  it("keeps a dirty tab's text and shows the notice when the file changes", async () => {
    pressKeys(xvfb.display, 'ctrl+Home');
    xdotool(xvfb.display, 'type', '--delay', '30', 'MINE ');
    // Keys are still on their way when xdotool returns.
    await waitForText(/^MINE one\ntwo/, 5000);
    await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'), 5000);
    sh("printf 'theirs\\n' > a.txt");
    await app.waitFor(() => !!document.querySelector('.disk-notice-changed'), 10000);
    assert.match(await editorText(), /^MINE one\ntwo/);
    assert.equal(await isDirty(), true);
    assert.equal(readFileSync(join(root, 'a.txt'), 'utf8'), 'theirs\n');
  });

  it('asks before a save overwrites that change, and Cancel writes nothing', async () => {
    pressKeys(xvfb.display, 'ctrl+s');
    await app.waitFor(() => !!document.querySelector('.save-conflict-dialog'), 5000);
    const buttons = await app.run(() =>
      [...document.querySelectorAll('.save-conflict-dialog button')].map((b) => b.textContent.trim()),
    );
    assert.deepEqual(buttons, ['Overwrite', 'Reload', 'Cancel']);
    await clickButton('.save-conflict-dialog', 'Cancel');
    await app.waitFor(() => !document.querySelector('.save-conflict-dialog'), 5000);
    assert.equal(readFileSync(join(root, 'a.txt'), 'utf8'), 'theirs\n');
    assert.equal(await isDirty(), true);
  });

  it("Overwrite then writes the tab's text", async () => {
    pressKeys(xvfb.display, 'ctrl+s');
    await app.waitFor(() => !!document.querySelector('.save-conflict-dialog'), 5000);
    await clickButton('.save-conflict-dialog', 'Overwrite');
    await app.waitFor(() => !document.querySelector('.tab.active .tab-dirty'), 5000);
    assert.match(readFileSync(join(root, 'a.txt'), 'utf8'), /^MINE one\ntwo\n/);
    assert.equal(await app.run(() => !!document.querySelector('.disk-notice')), false);
  });

  it("Reload in the notice takes the disk's text", async () => {
    assert.equal(
      await app.run(() => document.activeElement?.closest('.monaco-editor') !== null),
      true,
      'the editor has the focus back',
    );
    xdotool(xvfb.display, 'type', '--delay', '30', 'x');
    await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'), 5000);
    sh("printf 'from disk\\n' > a.txt");
    await app.waitFor(() => !!document.querySelector('.disk-notice-changed'), 10000);
    await clickButton('.disk-notice', 'Reload');
    await waitForText(/^from disk\n?$/);
    await app.waitFor(
      () => !document.querySelector('.tab.active .tab-dirty') && !document.querySelector('.disk-notice'),
      5000,
    );
  });

  it('marks a tab whose file was moved away, and saving writes the file back', async () => {
    renameSync(join(root, 'a.txt'), join(root, 'moved.txt'));
    await app.waitFor(() => !!document.querySelector('.tab.active.deleted-on-disk'), 10000);
    await app.waitFor(() => !!document.querySelector('.disk-notice-deleted'), 5000);
    assert.match(await editorText(), /^from disk/);
    pressKeys(xvfb.display, 'ctrl+s');
    const deadline = Date.now() + 5000;
    while (!existsSync(join(root, 'a.txt')) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.equal(readFileSync(join(root, 'a.txt'), 'utf8'), 'from disk\n');
    await app.waitFor(() => !document.querySelector('.tab.active.deleted-on-disk'), 5000);
  });

  it('marks a tab whose file was removed, keeps its unsaved text and saves it back', async () => {
    await openFromTree('b.txt');
    await waitForText(/^bee/);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+End');
    xdotool(xvfb.display, 'type', '--delay', '30', 'kept');
    await waitForText(/^bee\nkept/, 5000);
    await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'), 5000);
    sh('rm b.txt');
    await app.waitFor(() => !!document.querySelector('.tab.active.deleted-on-disk'), 10000);
    assert.match(await editorText(), /^bee\nkept/);
    pressKeys(xvfb.display, 'ctrl+s');
    const deadline = Date.now() + 5000;
    while (!existsSync(join(root, 'b.txt')) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.equal(readFileSync(join(root, 'b.txt'), 'utf8'), 'bee\nkept');
    await app.waitFor(() => !document.querySelector('.tab.active .tab-dirty'), 5000);
  });
  it('reloads a file another program appends to by an edit of the lines it gained, which undo takes back', async () => {
    await openFromTree('log.txt');
    await waitForText(/^12:00:00 request 0 served/, 20000);
    // The document's length and last line, as its model has them.
    const documentEnd = () =>
      app.run(() => {
        const model = window.__VELLIX_MONACO__.editor.getModels().find((m) => m.uri.path.endsWith('/log.txt'));
        return [model.getValueLength(), model.getLineContent(model.getLineCount() - 1)];
      });
    await app.run(() => {
      const model = window.__VELLIX_MONACO__.editor.getModels().find((m) => m.uri.path.endsWith('/log.txt'));
      window.__logChanges = [];
      model.onDidChangeContent((event) =>
        window.__logChanges.push(event.changes.map((c) => [c.rangeOffset, c.rangeLength, c.text])),
      );
    });
    sh("printf 'appended by the logger\\n' >> log.txt");
    await app.waitFor(() => window.__logChanges.length > 0, 10000);
    assert.deepEqual(await app.run(() => window.__logChanges), [[[logStart.length, 0, 'appended by the logger\n']]]);
    assert.deepEqual(await documentEnd(), [
      logStart.length + 'appended by the logger\n'.length,
      'appended by the logger',
    ]);
    assert.equal(await isDirty(), false);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    xdotool(xvfb.display, 'mousemove', '700', '500');
    pressKeys(xvfb.display, 'ctrl+z');
    await app.waitFor(() => window.__logChanges.length > 1, 10000);
    assert.deepEqual(await documentEnd(), [logStart.length, logStart.split('\n').at(-2)]);
  });
});
