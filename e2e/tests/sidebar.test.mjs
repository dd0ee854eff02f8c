// The workspace sidebar in the real window: the remembered folder restored from the settings
// file, expanding a folder reaching that file, and create, rename and delete from the context
// menu changing the disk.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PATIENCE_MS, launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';

let xvfb;
let app;
let root;
let settingsFile;

before(async () => {
  xvfb = await startXvfb();
  const folders = scratchFolders();
  root = join(folders.work, 'proj');
  mkdirSync(join(root, 'src', 'sub'), { recursive: true });
  writeFileSync(join(root, 'src', 'a.txt'), 'alpha\n');
  writeFileSync(join(root, 'src', 'sub', 'deep.txt'), 'deep\n');
  writeFileSync(join(root, 'notes.md'), '# notes\n');
  settingsFile = seedSettings(folders, {
    workspace: { rootPath: root, expandedNodes: [root, join(root, 'src')] },
    recentFiles: [join(root, 'gone.txt'), join(root, 'notes.md')],
  });
  app = await launchApp({ display: xvfb.display, folders });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const rows = () =>
  app.run(() =>
    [...document.querySelectorAll('.workspace-tree .tree-node')].map(
      (row) => row.querySelector('.tree-disclosure').textContent + row.querySelector('.tree-name').textContent,
    ),
  );
const settingsOnDisk = () => JSON.parse(readFileSync(settingsFile, 'utf8'));

async function click(using, selector) {
  const element = await app.driver.findElement(using, selector);
  await app.click(element);
}
const clickRow = (name) =>
  click(
    'xpath',
    `//*[@role='treeitem'][contains(@class,'tree-node')][.//*[contains(@class,'tree-name') and normalize-space(text())='${name}']]`,
  );
const clickMenuItem = (label) =>
  click('xpath', `//div[contains(@class,'workspace-context-menu')]/button[normalize-space(.)='${label}']`);

/** Opens the context menu of a tree row as a right click does. */
async function openMenu(name) {
  // The tree shows a change on disk after the tab does: wait for the row itself.
  await app.waitFor(
    (n) =>
      [...document.querySelectorAll('.workspace-tree .tree-node')].some(
        (r) => r.querySelector('.tree-name').textContent === n,
      ),
    PATIENCE_MS,
    name,
  );
  await app.run((n) => {
    const row = [...document.querySelectorAll('.workspace-tree .tree-node')].find(
      (r) => r.querySelector('.tree-name').textContent === n,
    );
    const box = row.getBoundingClientRect();
    row.dispatchEvent(
      new MouseEvent('contextmenu', {
        bubbles: true,
        cancelable: true,
        button: 2,
        clientX: box.x + 20,
        clientY: box.y + 8,
      }),
    );
  }, name);
  await app.waitFor(() => !!document.querySelector('.workspace-context-menu'));
}

async function waitOnDisk(check, timeoutMs = PATIENCE_MS) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (check()) return Date.now();
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error(`not on disk in time: ${check}`);
}

describe('the workspace sidebar in the real window', () => {
  it('restores the remembered folder with its expanded folders', async () => {
    await app.waitFor(() => document.querySelectorAll('.workspace-tree .tree-node').length > 3);
    assert.deepEqual(await rows(), ['▾proj', '▾src', '▸sub', 'a.txt', 'notes.md']);
  });

  it('expanding a folder reaches settings.json 200 ms later', async () => {
    const sub = join(root, 'src', 'sub');
    // The click's time on the page's wall clock, to compare with the file's modification time.
    await app.run(() => {
      window.__clickedAt = null;
      document.addEventListener(
        'click',
        () => {
          window.__clickedAt = performance.timeOrigin + performance.now();
        },
        { capture: true, once: true },
      );
    });
    await clickRow('sub');
    await waitOnDisk(() => {
      try {
        return settingsOnDisk().workspace.expandedNodes.includes(sub);
      } catch {
        return false;
      }
    });
    const delay = statSync(settingsFile).mtimeMs - (await app.run(() => window.__clickedAt));
    // Never before the 200 ms wait, less the few milliseconds by which the file system's coarse
    // clock can lag; the upper bound is a save a user would notice waiting for, far above what
    // even a busy machine takes.
    assert.ok(delay >= 190 && delay < 5000, `written ${delay} ms after the click`);
    assert.deepEqual(settingsOnDisk().workspace, { rootPath: root, expandedNodes: [root, join(root, 'src'), sub] });
    assert.deepEqual(await rows(), ['▾proj', '▾src', '▾sub', 'deep.txt', 'a.txt', 'notes.md']);
  });

  it('a recent file that was deleted is dropped from the welcome list without a message', async () => {
    await app.waitFor(() => document.querySelectorAll('.recent-item').length === 2);
    await click('xpath', "//button[contains(@class,'recent-main')][.//*[normalize-space(text())='gone.txt']]");
    await app.waitFor(() => document.querySelectorAll('.recent-item').length === 1);
    assert.equal(await app.run(() => document.querySelector('.open-error')), null);
    await waitOnDisk(() => !settingsOnDisk().recentFiles.includes(join(root, 'gone.txt')));
  });

  it('creates, renames and deletes from the context menu', async () => {
    await openMenu('src');
    await clickMenuItem('New File');
    const input = await app.driver.findElement('css selector', '.file-action-input');
    await app.driver.elementSendKeys(Object.values(input)[0], 'made.txt\uE007');
    await waitOnDisk(() => existsSync(join(root, 'src', 'made.txt')));
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'made.txt');
    await app.waitFor(() => [...document.querySelectorAll('.tree-name')].some((n) => n.textContent === 'made.txt'));

    await openMenu('made.txt');
    await clickMenuItem('Rename...');
    await app.run(() => {
      const field = document.querySelector('.file-action-input');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'renamed.txt');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await click('xpath', "//*[contains(@class,'file-action-dialog')]//button[normalize-space(.)='Rename']");
    await waitOnDisk(() => existsSync(join(root, 'src', 'renamed.txt')) && !existsSync(join(root, 'src', 'made.txt')));
    await app.waitFor(() => document.querySelector('.tab.active')?.getAttribute('title')?.endsWith('/src/renamed.txt'));

    await openMenu('renamed.txt');
    await clickMenuItem('Delete File');
    assert.equal(
      await app.run(() => document.querySelector('.delete-dialog h2').textContent),
      'Delete file "renamed.txt"?',
    );
    await click('css selector', '.delete-dialog .confirm-danger');
    await waitOnDisk(() => !existsSync(join(root, 'src', 'renamed.txt')));
    await app.waitFor(() => ![...document.querySelectorAll('.tree-name')].some((n) => n.textContent === 'renamed.txt'));
    assert.equal(await app.run(() => document.querySelector('.open-error')?.textContent ?? null), null);
  });
});
