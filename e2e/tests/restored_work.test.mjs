// Tabs that come back at a start, restored from the last session or recovered from the journal
// after a kill, answer to the file as it was when they read it: a change made on disk by another
// program is never saved over without the question.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { isAlive, journalTexts, launchApp, scratchFolders, startXvfb, waitForExit } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { pressKeys, waitUntil, xdotool } from '../lib/x11.mjs';

let xvfb;
let folders;
let app;
let journalPath;
let notePath;

const sh = (script) => execFileSync('sh', ['-c', script], { cwd: folders.work, stdio: 'pipe' });

const editorText = () => app.editorText();

async function waitForText(pattern, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let text = '';
  while (Date.now() < deadline) {
    text = await editorText();
    if (pattern.test(text)) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  assert.fail(`editor text ${JSON.stringify(text)} never matched ${pattern}`);
}

async function typeAtStart(text) {
  await app.waitFor(() => !!document.querySelector('.monaco-editor textarea'), 30000);
  await app.run(() => document.querySelector('.monaco-editor textarea').focus());
  pressKeys(xvfb.display, 'ctrl+Home');
  xdotool(xvfb.display, 'type', '--delay', '30', text);
}

const journalFolder = () => join(folders.state, 'com.kestrow.tessary', 'recovery');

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

/** Ctrl+S asks, and Cancel leaves the other program's change on disk and the tab dirty. */
async function saveAsksAndCancelKeeps(path, theirs) {
  pressKeys(xvfb.display, 'ctrl+s');
  await app.waitFor(() => !!document.querySelector('.save-conflict-dialog'), 10000);
  assert.deepEqual(
    await app.run(() =>
      [...document.querySelectorAll('.save-conflict-dialog button')].map((b) => b.textContent.trim()),
    ),
    ['Overwrite', 'Reload', 'Cancel'],
  );
  await clickButton('.save-conflict-dialog', 'Cancel');
  await app.waitFor(() => !document.querySelector('.save-conflict-dialog'), 5000);
  assert.match(readFileSync(path, 'utf8'), theirs);
  assert.equal(await app.run(() => !!document.querySelector('.tab.active .tab-dirty')), true);
}

before(async () => {
  xvfb = await startXvfb();
  folders = scratchFolders();
  journalPath = join(folders.work, 'journal.md');
  notePath = join(folders.work, 'note.txt');
  writeFileSync(journalPath, '# Journal\n\nfirst entry\n');
  writeFileSync(notePath, 'saved line\n');
  seedSettings(folders, { workspace: { rootPath: folders.work, expandedNodes: [folders.work] } });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

describe('work that comes back at a start', () => {
  it('a tab restored from the last session asks before saving over a change made on disk', async () => {
    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(() => document.querySelectorAll('.tree-node.file-node').length === 2, 20000);
    await openFromTree('journal.md');
    await waitForText(/^# Journal/);
    const pid = app.editorPid();
    pressKeys(xvfb.display, 'ctrl+q');
    assert.ok(await waitForExit(pid, 15000), 'the application ended');
    await app.quit();

    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'journal.md', 20000);
    await waitForText(/^# Journal/);
    await typeAtStart('MINE ');
    await waitForText(/^MINE # Journal/);
    await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'), 5000);
    sh('echo "EXTERNAL" >> journal.md');
    await app.waitFor(() => !!document.querySelector('.disk-notice-changed'), 10000);
    await saveAsksAndCancelKeeps(journalPath, /first entry\nEXTERNAL\n$/);
  });

  it('a document recovered after a kill keeps the version of the file it was journaled against', async () => {
    await openFromTree('note.txt');
    await waitForText(/^saved line/);
    await typeAtStart('DRAFT ');
    await waitForText(/^DRAFT saved line/);
    assert.ok(
      await waitUntil(() => journalTexts(journalFolder()).some((text) => text.endsWith('\nDRAFT saved line\n')), 10000),
      'the draft is journaled',
    );
    const pid = app.editorPid();
    process.kill(pid, 'SIGKILL');
    assert.ok(await waitUntil(() => !isAlive(pid), 10000), 'the editor ended');
    await app.quit();
    sh('echo "OUTSIDE" >> note.txt');

    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(
      () => [...document.querySelectorAll('.tab .tab-label')].some((l) => l.textContent === 'note.txt'),
      20000,
    );
    await app.run(() =>
      [...document.querySelectorAll('.tab')]
        .find((t) => t.querySelector('.tab-label').textContent === 'note.txt')
        .click(),
    );
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'note.txt', 5000);
    await waitForText(/^DRAFT saved line\n?$/);
    assert.equal(await app.run(() => !!document.querySelector('.tab.active .tab-dirty')), true);
    await app.waitFor(() => !!document.querySelector('.disk-notice-changed'), 10000);
    await app.waitFor(() => !!document.querySelector('.monaco-editor textarea'), 30000);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    await saveAsksAndCancelKeeps(notePath, /^saved line\nOUTSIDE\n$/);
  });
});
