// The workspace tree and the window's parts used from the keyboard alone, by key presses through
// the X server: the tree's keys, its context menu and dialogs opened and closed without the pointer
// with the focus coming back to the row, its actions from the palette, and F6 going round the
// sidebar, the tabs, the editor and the status bar.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { pressKeys, xdotool } from '../lib/x11.mjs';

let xvfb;
let app;
let root;

before(async () => {
  xvfb = await startXvfb();
  const folders = scratchFolders();
  root = join(folders.work, 'proj');
  mkdirSync(join(root, 'src', 'sub'), { recursive: true });
  writeFileSync(join(root, 'src', 'a.txt'), 'alpha\n');
  writeFileSync(join(root, 'src', 'sub', 'deep.txt'), 'deep\n');
  writeFileSync(join(root, 'notes.md'), '# notes\n');
  writeFileSync(join(root, 'nine.txt'), 'nine\n');
  seedSettings(folders, { workspace: { rootPath: root, expandedNodes: [root] } });
  app = await launchApp({ display: xvfb.display, folders });
  await app.waitFor(
    () =>
      document.querySelectorAll('.workspace-tree .tree-node').length === 4 &&
      !!document.querySelector('.welcome-state'),
    30000,
  );
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

/** What has the focus: a tree row by name, a tab, the editor, the status bar, a menu item or a dialog's control. */
const focused = () =>
  app.run(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return 'nothing';
    if (element.getAttribute('role') === 'treeitem') return `row ${element.querySelector('.tree-name').textContent}`;
    if (element.getAttribute('role') === 'tab') return `tab ${element.querySelector('.tab-label').textContent}`;
    if (element.closest('.monaco-editor')) return 'editor';
    if (element.classList.contains('status-bar')) return 'status bar';
    if (element.getAttribute('role') === 'menuitem') return `menu item ${element.textContent}`;
    const dialog = element.closest('[role="dialog"], [role="alertdialog"]');
    if (dialog) return `dialog ${element.tagName.toLowerCase()} ${element.textContent || element.value}`;
    return `other ${element.tagName.toLowerCase()}.${element.className}`;
  });

/** Presses `key`, then waits until `expected` has the focus. */
async function press(key, expected) {
  pressKeys(xvfb.display, key);
  await waitFocus(expected, key);
}

async function waitFocus(expected, after = '') {
  const deadline = Date.now() + 20000;
  let now;
  while (Date.now() < deadline) {
    now = await focused();
    if (now === expected) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.equal(now, expected, `focus after ${after}`);
}

const row = (name) =>
  app.run((n) => {
    const element = [...document.querySelectorAll('[role="treeitem"]')].find(
      (r) => r.querySelector('.tree-name').textContent === n,
    );
    return element
      ? {
          level: element.getAttribute('aria-level'),
          expanded: element.getAttribute('aria-expanded'),
          selected: element.getAttribute('aria-selected'),
          tabindex: element.getAttribute('tabindex'),
        }
      : null;
  }, name);
const rowNames = () =>
  app.run(() =>
    [...document.querySelectorAll('[role="treeitem"]')].map((r) => r.querySelector('.tree-name').textContent),
  );

describe('the tree from the keyboard', () => {
  it('is entered with F6 at its one tab stop, and the arrows, Home, End and type-ahead move in it', async () => {
    await press('F6', 'row proj');
    assert.deepEqual(
      await app.run(() => [...document.querySelectorAll('[role="treeitem"]')].map((r) => r.tabIndex)),
      [0, -1, -1, -1],
    );
    const [, first] = await rowNames();
    assert.equal(first, 'src');
    await press('Down', 'row src');
    assert.equal((await row('src')).expanded, 'false');
    // Right opens the folder, then enters it.
    pressKeys(xvfb.display, 'Right');
    await app.waitFor(() => document.querySelectorAll('[role="treeitem"]').length === 6, 20000);
    assert.deepEqual(await row('src'), { level: '2', expanded: 'true', selected: 'true', tabindex: '0' });
    const names = await rowNames();
    await press('Right', `row ${names[2]}`);
    assert.equal((await row(names[2])).level, '3');
    // Left goes to the folder, then closes it.
    await press('Left', 'row src');
    pressKeys(xvfb.display, 'Left');
    await app.waitFor(() => document.querySelectorAll('[role="treeitem"]').length === 4, 20000);
    assert.equal((await row('src')).expanded, 'false');
    await press('End', `row ${(await rowNames()).at(-1)}`);
    await press('Home', 'row proj');
    // Letters find the next row whose name starts with them; the same letter again, the one after.
    await press('n', `row ${(await rowNames()).find((n) => n.startsWith('n'))}`);
    const second = (await rowNames()).filter((n) => n.startsWith('n'))[1];
    await press('n', `row ${second}`);
    await press('n', `row ${(await rowNames()).find((n) => n.startsWith('n'))}`);
    assert.equal((await row((await rowNames()).find((n) => n.startsWith('n')))).tabindex, '0');
  });

  it('opens the selected file with Enter', async () => {
    await app.run(() =>
      [...document.querySelectorAll('[role="treeitem"]')]
        .find((r) => r.querySelector('.tree-name').textContent === 'notes.md')
        .focus(),
    );
    await waitFocus('row notes.md');
    pressKeys(xvfb.display, 'Return');
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'notes.md', 20000);
    // The opened file has the keys, as after a click.
    await waitFocus('editor', 'Enter');
  });

  it('opens the context menu with Shift+F10 and the Menu key, and gives the focus back when it closes', async () => {
    await app.run(() =>
      [...document.querySelectorAll('[role="treeitem"]')]
        .find((r) => r.querySelector('.tree-name').textContent === 'notes.md')
        .focus(),
    );
    await waitFocus('row notes.md');
    for (const key of ['shift+F10', 'Menu']) {
      await press(key, 'menu item Rename...');
      await press('Down', 'menu item Delete File');
      await press('Up', 'menu item Rename...');
      await press('Escape', 'row notes.md');
      assert.equal(await app.run(() => !!document.querySelector('.workspace-context-menu')), false);
    }
    // An item chosen with Enter runs on the row the menu was opened on.
    await press('shift+F10', 'menu item Rename...');
    await press('Return', 'dialog input notes.md');
    await press('Escape', 'row notes.md');
  });

  it('renames with F2 in a dialog that keeps the focus until it closes', async () => {
    await press('F2', 'dialog input notes.md');
    assert.equal(await app.run(() => document.querySelector('.file-action-title').textContent), 'Rename File');
    // Tab goes round the dialog's controls and never reaches the page behind it.
    await press('Tab', 'dialog button Cancel');
    await press('Tab', 'dialog button Rename');
    await press('Tab', 'dialog input notes.md');
    await press('shift+Tab', 'dialog button Rename');
    await press('Escape', 'row notes.md');
    assert.ok(existsSync(join(root, 'notes.md')));
  });

  it('asks with the safe answer focused before Delete deletes, and deletes nothing on Escape', async () => {
    await press('Delete', 'dialog button Cancel');
    assert.match(await app.run(() => document.querySelector('.delete-dialog h2').textContent), /notes\.md/);
    await press('Tab', 'dialog button Delete');
    await press('Tab', 'dialog button Cancel');
    await press('Escape', 'row notes.md');
    assert.ok(existsSync(join(root, 'notes.md')));
  });

  it("runs the context menu's actions from the palette on the selected entry", async () => {
    pressKeys(xvfb.display, 'ctrl+shift+p');
    await app.waitFor(() => document.activeElement?.classList.contains('palette-input'), 20000);
    xdotool(xvfb.display, 'type', '--delay', '20', 'copy path of selected');
    await app.waitFor(
      () => document.querySelector('.palette-item.highlighted')?.textContent.includes('Copy Path of Selected Entry'),
      20000,
    );
    pressKeys(xvfb.display, 'Return');
    const clipboard = () => {
      try {
        return execFileSync('xclip', ['-o', '-selection', 'clipboard'], {
          env: { ...process.env, DISPLAY: xvfb.display },
          encoding: 'utf8',
          timeout: 5000,
        });
      } catch {
        return '';
      }
    };
    const deadline = Date.now() + 20000;
    while (clipboard() !== join(root, 'notes.md') && Date.now() < deadline)
      await new Promise((r) => setTimeout(r, 100));
    assert.equal(clipboard(), join(root, 'notes.md'));

    pressKeys(xvfb.display, 'ctrl+shift+p');
    await app.waitFor(() => document.activeElement?.classList.contains('palette-input'), 20000);
    xdotool(xvfb.display, 'type', '--delay', '20', 'rename selected');
    await app.waitFor(
      () => document.querySelector('.palette-item.highlighted')?.textContent.includes('Rename Selected Entry'),
      20000,
    );
    pressKeys(xvfb.display, 'Return');
    await waitFocus('dialog input notes.md', "the palette's Rename");
    pressKeys(xvfb.display, 'ctrl+a');
    xdotool(xvfb.display, 'type', '--delay', '20', 'renamed.md');
    pressKeys(xvfb.display, 'Return');
    const gone = Date.now() + 20000;
    while (!existsSync(join(root, 'renamed.md')) && Date.now() < gone) await new Promise((r) => setTimeout(r, 50));
    assert.ok(existsSync(join(root, 'renamed.md')) && !existsSync(join(root, 'notes.md')));
    // The renamed row, in place of the one the dialog came from, has the focus and the selection.
    await waitFocus('row renamed.md', 'the rename');
    assert.equal((await row('renamed.md')).selected, 'true');
  });
});

describe('deleting from the keyboard', () => {
  it('deletes the selected entry after its confirmation, and the focus stays in the tree', async () => {
    await app.run(() =>
      [...document.querySelectorAll('[role="treeitem"]')]
        .find((r) => r.querySelector('.tree-name').textContent === 'nine.txt')
        .focus(),
    );
    await waitFocus('row nine.txt');
    await press('Delete', 'dialog button Cancel');
    await press('shift+Tab', 'dialog button Delete');
    pressKeys(xvfb.display, 'Return');
    const deadline = Date.now() + 20000;
    while (existsSync(join(root, 'nine.txt')) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.ok(!existsSync(join(root, 'nine.txt')));
    // The row went with the file: its folder has the focus and the tab stop.
    await waitFocus('row proj', 'the delete');
    assert.equal((await row('proj')).tabindex, '0');
  });
});

describe('F6 in the window', () => {
  it('goes round the sidebar, the tabs, the editor and the status bar, and back with Shift+F6', async () => {
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'renamed.md', 20000);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    await waitFocus('editor');
    const selected =
      (await app.run(
        () => document.querySelector('[role="treeitem"][aria-selected="true"] .tree-name')?.textContent,
      )) ?? 'proj';
    // Every stop but the editor, which shows its caret, draws a focus ring.
    const ring = () => app.run(() => getComputedStyle(document.activeElement).outlineStyle);
    for (const [key, stop] of [
      ['F6', 'status bar'],
      ['F6', `row ${selected}`],
      ['F6', 'tab renamed.md'],
      ['F6', 'editor'],
      ['shift+F6', 'tab renamed.md'],
      ['shift+F6', `row ${selected}`],
      ['shift+F6', 'status bar'],
    ]) {
      await press(key, stop);
      if (stop !== 'editor') assert.notEqual(await ring(), 'none', `a ring on ${stop}`);
    }
    // Nothing was typed into the document on the way.
    assert.equal(await app.run(() => document.querySelectorAll('.tab-dirty').length), 0);
  });

  it('does nothing while a dialog holds the keyboard', async () => {
    pressKeys(xvfb.display, 'ctrl+comma');
    await app.waitFor(() => !!document.querySelector('.settings-drawer')?.contains(document.activeElement), 20000);
    const before = await app.run(() => document.activeElement.outerHTML.slice(0, 80));
    pressKeys(xvfb.display, 'F6');
    pressKeys(xvfb.display, 'Tab');
    await app.waitFor((b) => document.activeElement.outerHTML.slice(0, 80) !== b, 20000, before);
    assert.ok(await app.run(() => !!document.querySelector('.settings-drawer').contains(document.activeElement)));
    pressKeys(xvfb.display, 'Escape');
    await app.waitFor(() => !document.querySelector('.settings-drawer'), 20000);
  });
});
