// Typing in the real window with several selections, over a selection, and where suggestions may
// open. Every selection takes what is typed, as the editor's own typing does it (surrounding a
// selection with a quote or bracket, closing a pair), and one undo takes a typed character back
// from all of them. Prose opens no suggestion list while typing, so Enter there is a new line;
// in code the words offered are those of the document itself.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { keepInKeymap, xdotool } from '../lib/x11.mjs';

const CALLS = 'foo;\nfoo;\nfoo;\n';
const FILES = {
  'calls.js': CALLS,
  'notes.txt': 'scratch text\n',
  'journal.md': '# Journal\n\nscratch text\n',
  'parser.py': 'def parse(options):\n    return options\n',
  // Open beside parser.py: its words are not offered there.
  'helpers.py': 'def uniquelyNamedHelper():\n    pass\n',
};

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let xvfb;
let app;

before(async () => {
  xvfb = await startXvfb();
  // The "é" typed below stays on a key of its own rather than being mapped for each press.
  keepInKeymap(xvfb.display, ['eacute']);
  const folders = scratchFolders();
  for (const [name, text] of Object.entries(FILES)) writeFileSync(join(folders.work, name), text);
  seedSettings(folders, { workspace: { rootPath: folders.work, expandedNodes: [folders.work] } });
  app = await launchApp({ display: xvfb.display, folders });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const keys = (...names) => {
  for (const name of names) xdotool(xvfb.display, 'key', '--clearmodifiers', name);
};
// One key at a time, at a person's pace.
const type = (text) => xdotool(xvfb.display, 'type', '--delay', '150', text);

// The document as the editor shows it (every line is on screen for these small files).
const modelText = () =>
  app.run(() =>
    [...document.querySelectorAll('.monaco-editor .view-lines .view-line')]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((line) => line.textContent.replace(/\u00a0/g, ' '))
      .join('\n'),
  );
async function waitForModel(expected, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  let text;
  while (Date.now() < deadline) {
    text = await modelText();
    if (text === expected) return;
    await sleep(50);
  }
  assert.equal(text, expected);
}
const selections = () => app.run(() => document.querySelectorAll('.monaco-editor .cursors-layer .cursor').length);
const suggestionsShown = () => app.run(() => !!document.querySelector('.monaco-editor .suggest-widget.visible'));
const suggestionRows = () =>
  app.run(() =>
    [...document.querySelectorAll('.suggest-widget.visible .monaco-list-row')].map(
      (row) => row.getAttribute('aria-label') ?? '',
    ),
  );

// Screen position of a point of the page, from where the page sees the pointer once.
async function clickAt(selector) {
  const offset = await app.pagePointerOffset(xvfb.display);
  const box = await app.waitFor(
    (s) => {
      const r = document.querySelector(s)?.getBoundingClientRect();
      return r ? [r.x + Math.min(20, r.width / 2), r.y + r.height / 2] : null;
    },
    5000,
    selector,
  );
  xdotool(
    xvfb.display,
    'mousemove',
    String(Math.round(box[0] + offset[0])),
    String(Math.round(box[1] + offset[1])),
    'click',
    '1',
  );
}

// Opens `name` from the tree in a tab of its own, with the real keyboard focus in its text.
async function open(name) {
  await app.waitFor(
    (n) => [...document.querySelectorAll('.tree-node .tree-name')].some((e) => e.textContent === n),
    15000,
    name,
  );
  await app.run((n) => {
    const node = [...document.querySelectorAll('.tree-node')].find(
      (e) => e.querySelector('.tree-name').textContent === n,
    );
    // A double click: the tab is kept, not a preview the next file replaces.
    node.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
    node.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 2 }));
  }, name);
  await app.waitFor((n) => document.querySelector('.tab.active .tab-label')?.textContent === n, 20000, name);
  await app.waitFor(() => !!document.querySelector('.monaco-editor .view-lines .view-line'), 20000);
  await clickAt('.monaco-editor .view-lines');
  await app.waitFor(() => document.activeElement?.classList.contains('inputarea'), 5000);
}

// Puts the document back as it was on disk, with one cursor at its start.
async function reset(text) {
  keys('ctrl+a', 'Delete');
  await waitForModel('');
  await app.invoke('shell.clipboard.write_text', { text });
  keys('ctrl+v');
  await waitForModel(text);
  keys('ctrl+Home');
  await app.waitFor(() => !document.querySelector('.monaco-editor .selected-text'), 5000);
}

describe('typing over several selections', () => {
  before(async () => {
    await open('calls.js');
  });

  // Keys that make the selections, what is typed over them, and the document after.
  const CASES = [
    {
      name: 'Ctrl+D three times, then a word and an auto-closed pair',
      select: ['ctrl+d', 'ctrl+d', 'ctrl+d'],
      count: 3,
      text: 'bar(1',
      expected: 'bar(1);\nbar(1);\nbar(1);\n',
    },
    {
      name: 'Ctrl+Shift+L, then a quote around each',
      select: ['ctrl+d', 'ctrl+shift+l'],
      count: 3,
      text: '"',
      expected: '"foo";\n"foo";\n"foo";\n',
      undoable: true,
    },
    {
      name: 'Shift+Alt+Down twice, a word selected at each, then a bracket around each',
      select: ['shift+alt+Down', 'shift+alt+Down', 'ctrl+shift+Right'],
      count: 3,
      text: '(',
      expected: '(foo);\n(foo);\n(foo);\n',
      undoable: true,
    },
    {
      name: 'Ctrl+D three times, then a dead key and its letter',
      select: ['ctrl+d', 'ctrl+d', 'ctrl+d'],
      count: 3,
      keys: ['dead_acute', 'e'],
      expected: 'é;\né;\né;\n',
      undoable: true,
    },
    {
      name: 'one selection, then a bracket around it',
      select: ['ctrl+d'],
      count: 1,
      text: '[',
      expected: '[foo];\nfoo;\nfoo;\n',
      undoable: true,
    },
  ];
  for (const c of CASES) {
    it(c.name, async () => {
      await reset(CALLS);
      keys(...c.select);
      await app.waitFor(
        (n) =>
          document.querySelectorAll('.monaco-editor .selected-text').length >= 1 &&
          document.querySelectorAll('.monaco-editor .cursors-layer .cursor').length === n,
        5000,
        c.count,
      );
      if (c.text) type(c.text);
      if (c.keys) keys(...c.keys);
      await waitForModel(c.expected);
      assert.equal(await selections(), c.count, 'every cursor stays');
      if (c.undoable) {
        // One undo step takes the character back from every selection.
        keys('ctrl+z');
        await waitForModel(CALLS);
      }
    });
  }

  // Typing over one selection, as the keyboard gives it: shifted letters, a letter of a key of its
  // own, keys in quick succession, a selection over a line end. Each leaves one cursor after the text.
  const OVER_ONE = [
    {
      name: 'shifted letters',
      select: ['Right', 'shift+Right', 'shift+Right'],
      text: 'XY',
      expected: 'aXYd\nnext!\n',
      at: 'Ln 1, Col 4',
    },
    {
      name: 'a letter with an accent',
      select: ['Right', 'shift+Right', 'shift+Right'],
      keys: ['eacute'],
      expected: 'aéd\nnext!\n',
      at: 'Ln 1, Col 3',
    },
    {
      name: 'keys in quick succession',
      select: ['shift+End'],
      text: 'quick',
      delay: '0',
      expected: 'quick\nnext!\n',
      at: 'Ln 1, Col 6',
    },
    {
      name: 'a selection from the end of a line into the next',
      select: ['End', 'shift+Down', 'shift+Home'],
      text: 'Z',
      expected: 'abcdZnext!\n',
      at: 'Ln 1, Col 6',
    },
  ];
  for (const c of OVER_ONE) {
    it(`${c.name} replace the selection, and one undo brings back exactly that`, async () => {
      await reset('abcd\nnext\n');
      // An earlier edit, which the undo leaves alone.
      keys('Down', 'End');
      type('!');
      await waitForModel('abcd\nnext!\n');
      keys('ctrl+Home', ...c.select);
      await app.waitFor(() => !!document.querySelector('.monaco-editor .selected-text'), 5000);
      if (c.text) xdotool(xvfb.display, 'type', '--delay', c.delay ?? '150', c.text);
      if (c.keys) keys(...c.keys);
      await waitForModel(c.expected);
      assert.equal(await selections(), 1);
      // The status bar follows the caret once the keys' frames are drawn.
      const caretShown = () => app.run(() => document.querySelector('.status-position')?.textContent);
      await app
        .waitFor((at) => document.querySelector('.status-position')?.textContent === at, 5000, c.at)
        .catch(() => {});
      assert.equal(await caretShown(), c.at);
      keys('ctrl+z');
      await waitForModel('abcd\nnext!\n');
    });
  }
});

// Enter right after typing: a new line, unless a suggestion list was asked for.
describe('suggestions in prose', () => {
  for (const { name, text } of [
    { name: 'notes.txt', text: FILES['notes.txt'] },
    { name: 'journal.md', text: FILES['journal.md'] },
  ]) {
    it(`in ${name} no list opens while typing, and Enter gives a new line`, async () => {
      await open(name);
      keys('ctrl+End');
      type('scr');
      await waitForModel(`${text}scr`);
      // Where the list opens while typing it is there within a moment; this only watches for it.
      const deadline = Date.now() + 3000;
      let opened = false;
      while (!opened && Date.now() < deadline) {
        opened = await suggestionsShown();
        await sleep(50);
      }
      assert.equal(opened, false, 'a suggestion list opened while typing');
      keys('Return');
      await waitForModel(`${text}scr\n`);
      keys('BackSpace');
      await waitForModel(`${text}scr`);
      // Asked for, the list is there, with the document's word.
      keys('ctrl+space');
      await app.waitFor(() => !!document.querySelector('.suggest-widget.visible .monaco-list-row'), 30000);
      assert.ok(
        (await suggestionRows()).some((row) => row.startsWith('scratch')),
        (await suggestionRows()).join(', '),
      );
      keys('Escape');
      await app.waitFor(() => !document.querySelector('.suggest-widget.visible'), 5000);
      keys('BackSpace', 'BackSpace', 'BackSpace');
      await waitForModel(text);
    });
  }
});

describe('suggestions in code', () => {
  it('offer the words of the document itself, not those of another open one', async () => {
    await open('helpers.py');
    await open('parser.py');
    keys('ctrl+End');
    type('opt');
    // The list opens while typing in code, with the document's own word.
    await app.waitFor(
      () =>
        [...document.querySelectorAll('.suggest-widget.visible .monaco-list-row')].some((row) =>
          (row.getAttribute('aria-label') ?? '').startsWith('options'),
        ),
      30000,
    );
    keys('Escape');
    await app.waitFor(() => !document.querySelector('.suggest-widget.visible'), 5000);
    keys('BackSpace', 'BackSpace', 'BackSpace');
    await waitForModel(FILES['parser.py']);
    type('uni');
    keys('ctrl+space');
    // Answered: rows, or the list's "No suggestions." message.
    await app.waitFor(() => {
      const widget = document.querySelector('.suggest-widget.visible');
      return !!widget && (!!widget.querySelector('.monaco-list-row') || /No suggestions/.test(widget.textContent));
    }, 30000);
    const rows = await suggestionRows();
    assert.ok(!rows.some((row) => row.startsWith('uniquelyNamedHelper')), rows.join(', '));
    keys('Escape');
  });
});
