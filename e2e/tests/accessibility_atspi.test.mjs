// The window as a screen reader reads it over AT-SPI: the accessibility bus is started inside the
// test's own D-Bus session, the editor starts with its accessibility bridge on, and pyatspi reads
// the roles and names of the menu bar, the tabs, the workspace tree, the editor, the status bar
// and a dialog.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { pressKeys } from '../lib/x11.mjs';

const TREE_READER = join(import.meta.dirname, '../lib/atspi_tree.py');

let xvfb;
let app;
let busLauncher;

function busOwned(name) {
  try {
    const reply = execFileSync(
      'dbus-send',
      [
        '--session',
        '--print-reply',
        '--dest=org.freedesktop.DBus',
        '/org/freedesktop/DBus',
        'org.freedesktop.DBus.NameHasOwner',
        `string:${name}`,
      ],
      { encoding: 'utf8' },
    );
    return reply.includes('boolean true');
  } catch {
    return false;
  }
}

async function until(check, what, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

before(async () => {
  assert.ok(
    process.env.DBUS_SESSION_BUS_ADDRESS,
    'runs inside its own session bus (tests/settings/with-session-bus.sh)',
  );
  // The accessibility bus of this session only; its registry starts on demand from it.
  busLauncher = spawn('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], { stdio: 'ignore' });
  await until(() => busOwned('org.a11y.Bus'), 'the accessibility bus');
  xvfb = await startXvfb();
  const folders = scratchFolders();
  const root = join(folders.work, 'proj');
  mkdirSync(join(root, 'src'), { recursive: true });
  writeFileSync(join(root, 'src', 'a.txt'), 'alpha\n');
  writeFileSync(join(root, 'notes.md'), '# notes\n');
  seedSettings(folders, { workspace: { rootPath: root, expandedNodes: [root] } });
  app = await launchApp({ display: xvfb.display, folders, extraEnv: { NO_AT_BRIDGE: '0' } });
  await app.waitFor(() => document.querySelectorAll('.workspace-tree .tree-node').length === 3, 30000);
  await app.run(() => {
    const row = [...document.querySelectorAll('.workspace-tree .tree-node')].find(
      (r) => r.querySelector('.tree-name').textContent === 'notes.md',
    );
    row.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
  });
  await app.waitFor(
    () =>
      document.querySelector('.tab.active .tab-label')?.textContent === 'notes.md' &&
      !!document.querySelector('.monaco-editor textarea'),
    30000,
  );
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
  busLauncher?.kill();
});

/** The editor's accessibility tree: each object with its role, name, attributes, states, text and children. */
function readTree() {
  const out = execFileSync('/usr/bin/python3', [TREE_READER, String(app.editorPid())], {
    encoding: 'utf8',
    timeout: 120000,
    maxBuffer: 64 << 20,
  });
  const nodes = out
    .split('\n')
    .filter(Boolean)
    .map((line) => ({ ...JSON.parse(line), children: [] }));
  const stack = [];
  for (const node of nodes) {
    while (stack.length && stack.at(-1).depth >= node.depth) stack.pop();
    stack.at(-1)?.children.push(node);
    stack.push(node);
  }
  return nodes;
}

/** The tree once `check` finds what it wants in it: AT-SPI follows the page's changes a little later. */
const treeWhere = (check, what) =>
  until(() => {
    const nodes = readTree();
    return check(nodes) ? nodes : null;
  }, what);

const all = (node) => [node, ...node.children.flatMap(all)];
const find = (nodes, role, name) => nodes.find((n) => n.role === role && (name === undefined || n.name === name));
const textOf = (node) =>
  all(node)
    .map((n) => n.text ?? '')
    .join(' ');

describe('the window over AT-SPI', () => {
  it('has a menu bar of named menus', async () => {
    const nodes = await treeWhere((n) => !!find(n, 'menu bar'), 'the menu bar');
    const menus = find(nodes, 'menu bar')
      .children.filter((c) => c.role === 'menu')
      .map((c) => c.name);
    for (const name of ['File', 'Edit', 'Find', 'View']) assert.ok(menus.includes(name), `${name} in ${menus}`);
  });

  it('shows the tabs as a tab list, the active one selected', async () => {
    const nodes = await treeWhere((n) => !!find(n, 'page tab', 'notes.md'), 'the tab');
    const list = find(nodes, 'page tab list', 'Open documents');
    assert.ok(list, 'the tab list');
    assert.deepEqual(
      list.children.map((c) => [c.role, c.name]),
      [['page tab', 'notes.md']],
    );
    assert.ok(list.children[0].states.includes('selected'));
    // The new-file button follows the list, named in words; its "+" is not read.
    assert.ok(find(nodes, 'push button', 'New file'));
  });

  it('shows the workspace as a tree of items with their level, place and state', async () => {
    const nodes = await treeWhere((n) => !!find(n, 'tree', 'Workspace'), 'the tree');
    const items = find(nodes, 'tree', 'Workspace').children;
    assert.deepEqual(
      items.map((i) => [i.role, i.name, i.attributes.level, `${i.attributes.posinset}/${i.attributes.setsize}`]),
      [
        ['tree item', 'proj', '1', '1/1'],
        ['tree item', 'src', '2', '1/2'],
        ['tree item', 'notes.md', '2', '2/2'],
      ],
    );
    assert.ok(items[0].states.includes('expanded'));
    assert.ok(items[1].states.includes('expandable') && !items[1].states.includes('expanded'));
    assert.ok(items[2].states.includes('selected'));
  });

  it('names the editor and every button in words', async () => {
    const nodes = await treeWhere((n) => !!find(n, 'document web'), 'the page');
    const editor = nodes.find((n) => n.attributes.tag === 'textarea');
    assert.ok(editor, "the editor's text field");
    assert.match(editor.name, /editor/i);
    assert.ok(find(nodes, 'push button', 'Hide sidebar'));
    const page = all(find(nodes, 'document web'));
    const glyphs = page.filter((n) => n.role === 'push button' && !/\p{L}/u.test(n.name)).map((n) => n.name);
    assert.deepEqual(glyphs, [], 'buttons named by a glyph or not at all');
  });

  it('reads the status bar as a status bar with its texts', async () => {
    const nodes = await treeWhere(
      (n) => /Ln 1, Col 1/.test(textOf(find(n, 'status bar', 'Status bar') ?? { children: [] })),
      "the status bar's text",
    );
    const text = textOf(find(nodes, 'status bar', 'Status bar'));
    assert.match(text, /notes\.md/);
    assert.match(text, /markdown/);
  });

  it('shows a dialog as a modal dialog with its buttons', async () => {
    pressKeys(xvfb.display, 'ctrl+comma');
    await app.waitFor(() => !!document.querySelector('.settings-drawer')?.contains(document.activeElement), 20000);
    const nodes = await treeWhere((n) => !!find(n, 'dialog', 'Preferences: Color Scheme'), 'the settings dialog');
    const dialog = find(nodes, 'dialog', 'Preferences: Color Scheme');
    assert.ok(dialog.states.includes('modal'));
    const buttons = all(dialog)
      .filter((n) => n.role === 'push button')
      .map((n) => n.name);
    assert.ok(
      buttons.some((name) => /^Close\b/.test(name)),
      `a Close button in ${buttons}`,
    );
    pressKeys(xvfb.display, 'Escape');
    await app.waitFor(() => !document.querySelector('.settings-drawer'), 20000);
  });
});
