// Where keys, pastes, right clicks and reloads land in the real window. With the editor holding a
// selection, text typed into the find and replace fields, Go to Line, the rename box, the command
// palette or the sidebar's search field goes there and nowhere else, with autosave on and off; the
// web view shows no menu of its own; a reload cannot drop unsaved text; Control+Shift+S asks where
// to save.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { waitUntil, windowNames, xdotool } from '../lib/x11.mjs';

const PY = [
  'class ArgumentParser:',
  ...Array.from({ length: 19 }, (_, i) => `    option_${i + 1} = ${i + 1}`),
  '',
].join('\n');
const JS = 'const total = 1;\nconst other = 2;\nconsole.log(total + other);\n';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function start(autosave) {
  const xvfb = await startXvfb();
  const folders = scratchFolders();
  const files = { py: join(folders.work, 'parser.py'), js: join(folders.work, 'total.js') };
  writeFileSync(files.py, PY);
  writeFileSync(files.js, JS);
  seedSettings(folders, { autosave, workspace: { rootPath: folders.work, expandedNodes: [folders.work] } });
  const app = await launchApp({ display: xvfb.display, folders });
  return { xvfb, app, files };
}

// Page-side helpers, bound to one running application.
function helpers(env) {
  const { app, xvfb } = env;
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
  const waitForModel = async (expected, timeoutMs = 5000) => {
    const deadline = Date.now() + timeoutMs;
    let text;
    while (Date.now() < deadline) {
      text = await modelText();
      if (text === expected) return;
      await sleep(50);
    }
    assert.equal(text, expected);
  };
  const focusedValue = () => app.run(() => document.activeElement?.value ?? null);
  const isDirty = () => app.run(() => !!document.querySelector('.tab.active .tab-dirty'));
  const hasSelection = () => app.run(() => !!document.querySelector('.monaco-editor .selected-text'));

  // Screen position of a point of the page: the pointer is moved once and the page reports where
  // it saw it, which gives the offset of the web view on the screen.
  let offset = null;
  const toScreen = async (x, y) => {
    if (!offset) {
      await app.run(() => {
        window.__seen = null;
        window.addEventListener(
          'mousemove',
          (e) => {
            window.__seen = [e.clientX, e.clientY];
          },
          { once: true },
        );
      });
      xdotool(xvfb.display, 'mousemove', '700', '500');
      const seen = await app.waitFor(() => window.__seen, 5000);
      offset = [700 - seen[0], 500 - seen[1]];
    }
    return [Math.round(x + offset[0]), Math.round(y + offset[1])];
  };
  const clickAt = async (selector, button = 1) => {
    const box = await app.waitFor(
      (s) => {
        const e = document.querySelector(s);
        if (!e) return null;
        const r = e.getBoundingClientRect();
        return [r.x + Math.min(20, r.width / 2), r.y + r.height / 2];
      },
      5000,
      selector,
    );
    const [x, y] = await toScreen(box[0], box[1]);
    xdotool(xvfb.display, 'mousemove', String(x), String(y), 'click', String(button));
  };

  const openFromTree = async (name) => {
    await app.waitFor(
      (n) => [...document.querySelectorAll('.tree-node .tree-name')].some((e) => e.textContent === n),
      15000,
      name,
    );
    await app.run(
      (n) =>
        [...document.querySelectorAll('.tree-node')]
          .find((e) => e.querySelector('.tree-name').textContent === n)
          .click(),
      name,
    );
    await app.waitFor((n) => document.querySelector('.tab.active .tab-label')?.textContent === n, 20000, name);
    await app.waitFor(() => !!document.querySelector('.monaco-editor .view-lines .view-line'), 20000);
  };
  // Real keyboard focus in the editor's text, with the pointer over the window.
  const focusEditor = async () => {
    await clickAt('.monaco-editor .view-lines');
    await app.waitFor(() => document.activeElement?.classList.contains('inputarea'), 5000);
  };
  return {
    keys,
    type,
    modelText,
    waitForModel,
    focusedValue,
    isDirty,
    hasSelection,
    clickAt,
    toScreen,
    openFromTree,
    focusEditor,
  };
}

// Widgets that take text while the editor holds a selection. Each one opens from the editor and
// receives its input (typed at a person's pace, keys, or a paste); the document must stay exactly
// as it was.
const WIDGETS = [
  {
    name: 'the find field',
    select: ['ctrl+Home', 'shift+End'],
    open: ['ctrl+f'],
    focused: '.find-widget .find-part textarea, .find-widget .find-part input',
    text: 'metavar',
  },
  {
    name: 'the find field, by paste',
    select: ['ctrl+Home', 'ctrl+Right', 'ctrl+shift+Right'],
    open: ['ctrl+f'],
    focused: '.find-widget .find-part textarea, .find-widget .find-part input',
    paste: 'pasted words',
  },
  {
    name: 'the find field, by a dead key',
    select: ['ctrl+Home', 'shift+End'],
    open: ['ctrl+f'],
    focused: '.find-widget .find-part textarea, .find-widget .find-part input',
    keys: ['dead_acute', 'e'],
    value: 'é',
  },
  {
    name: 'the replace field',
    select: ['ctrl+Home', 'ctrl+Right', 'ctrl+shift+Right'],
    open: ['ctrl+h'],
    focused: '.find-widget .replace-part textarea, .find-widget .replace-part input',
    text: 'metavar',
  },
  {
    name: 'Go to Line',
    select: ['ctrl+Home', 'Down', 'End', 'shift+Home'],
    open: ['ctrl+g'],
    focused: '.quick-input-widget input',
    text: '12',
    value: ':12',
  },
  {
    name: 'the find-in-files field',
    select: ['ctrl+Home', 'shift+End'],
    open: ['ctrl+shift+f'],
    focused: '.workspace-search-panel input',
    text: 'metavar',
  },
  {
    name: 'the command palette',
    select: ['ctrl+Home', 'shift+End'],
    open: ['ctrl+p'],
    focused: '.palette-input',
    text: 'metavar',
  },
];

for (const autosave of [false, true]) {
  describe(`typing targets with autosave ${autosave ? 'on' : 'off'}`, () => {
    const env = {};
    let h;
    before(async () => {
      Object.assign(env, await start(autosave));
      h = helpers(env);
    });
    after(async () => {
      await env.app?.quit();
      env.app?.cleanup();
      env.xvfb?.stop();
    });

    for (const widget of WIDGETS) {
      it(`input to ${widget.name} stays out of the document`, async () => {
        if (widget.paste) await env.app.invoke('shell.clipboard.write_text', { text: widget.paste });
        await h.openFromTree('parser.py');
        await h.focusEditor();
        h.keys(...widget.select);
        await env.app.waitFor(() => !!document.querySelector('.monaco-editor .selected-text'), 5000);
        const before = await h.modelText();
        h.keys(...widget.open);
        await env.app.waitFor((s) => document.activeElement?.matches(s), 5000, widget.focused);
        if (widget.text) h.type(widget.text);
        if (widget.keys) h.keys(...widget.keys);
        if (widget.paste) h.keys('ctrl+a', 'ctrl+v');
        const expected = widget.value ?? widget.text ?? widget.paste;
        const seen = await env.app
          .waitFor(
            (s, e) => document.activeElement?.matches(s) && document.activeElement.value === e,
            5000,
            widget.focused,
            expected,
          )
          .catch(() => null);
        assert.equal(seen ? expected : await h.focusedValue(), expected, 'the widget holds the input');
        assert.equal(await h.modelText(), before);
        assert.equal(await h.isDirty(), false, 'the tab stays clean');
        h.keys('Escape');
        await env.app.waitFor(
          () => document.activeElement?.classList.contains('inputarea') || !document.querySelector('.palette-input'),
          5000,
        );
      });
    }

    it('a dead key over a selection in the editor replaces it with the composed letter, once', async () => {
      await h.openFromTree('parser.py');
      await h.focusEditor();
      h.keys('ctrl+Home', 'ctrl+Right', 'ctrl+shift+Right');
      await env.app.waitFor(() => !!document.querySelector('.monaco-editor .selected-text'), 5000);
      h.keys('dead_acute', 'e');
      await h.waitForModel(PY.replace(' ArgumentParser', 'é'));
      h.keys('ctrl+z');
      await h.waitForModel(PY);
    });

    // The list has no text field of its own: its keys go to the editor's input, whatever autosave does.
    if (!autosave)
      it('typed text filters the suggestion list and Enter takes the chosen item, once', async () => {
        await h.openFromTree('total.js');
        await h.focusEditor();
        // The last "other" on line 3 is selected, and the suggestion list is opened over it.
        h.keys('ctrl+End', 'Up', 'End', 'Left', 'Left', 'ctrl+shift+Left');
        await env.app.waitFor(() => !!document.querySelector('.monaco-editor .selected-text'), 5000);
        const before = await h.modelText();
        h.keys('ctrl+space');
        await env.app.waitFor(() => !!document.querySelector('.suggest-widget.visible .monaco-list-row'), 30000);
        h.type('tota');
        const focusedRow = () =>
          env.app.run(
            () =>
              document.querySelector('.suggest-widget.visible .monaco-list-row.focused')?.getAttribute('aria-label') ??
              null,
          );
        const deadline = Date.now() + 30000; // the language worker answers again for the narrowed word
        while (!(await focusedRow())?.startsWith('total') && Date.now() < deadline) await sleep(100);
        assert.match(String(await focusedRow()), /^total/, 'the list is narrowed to "total"');
        h.keys('Return');
        await h.waitForModel(before.replace('total + other', 'total + total'));
      });

    it('the rename box renames the symbol and nothing else reaches the document', async () => {
      await h.openFromTree('total.js');
      await h.focusEditor();
      h.keys('ctrl+Home', 'ctrl+Right', 'ctrl+shift+Right');
      await env.app.waitFor(() => document.querySelector('.monaco-editor .selected-text'), 5000);
      const before = await h.modelText();
      // The language worker answers the rename; it may still be starting.
      h.keys('F2');
      await env.app.waitFor(() => document.activeElement?.matches('.rename-box input, .rename-input'), 30000);
      h.type('sum');
      await env.app.waitFor(() => document.activeElement?.value === 'sum', 5000);
      assert.equal(await h.modelText(), before);
      h.keys('Return');
      await h.waitForModel(before.replace(/\btotal\b/g, 'sum'), 30000);
    });

    it('the document on disk holds only what was typed into the editor', async () => {
      await h.openFromTree('parser.py');
      await h.focusEditor();
      h.keys('ctrl+End');
      h.type('#');
      await h.waitForModel(`${PY}#`);
      if (!autosave) h.keys('ctrl+s');
      await waitUntil(() => readFileSync(env.files.py, 'utf8') === `${PY}#`, 10000);
      assert.equal(readFileSync(env.files.py, 'utf8'), `${PY}#`);
    });
  });
}

// Viewable menus of any program on the display: GTK marks its popup menus with this window type.
function openMenus(display) {
  const children = spawnSync('xwininfo', ['-display', display, '-root', '-children'], { encoding: 'utf8' }).stdout;
  return [...children.matchAll(/^\s+(0x[0-9a-f]+)/gm)]
    .map((m) => m[1])
    .filter((id) => {
      const info = spawnSync('xwininfo', ['-display', display, '-id', id], { encoding: 'utf8' }).stdout;
      if (!/Map State: IsViewable/.test(info)) return false;
      const type = spawnSync('xprop', ['-display', display, '-id', id, '_NET_WM_WINDOW_TYPE'], {
        encoding: 'utf8',
      }).stdout;
      return /_NET_WM_WINDOW_TYPE_(POPUP_MENU|DROPDOWN_MENU)/.test(type);
    });
}

describe('the web view keeps the page and its unsaved text', () => {
  const env = {};
  let h;
  before(async () => {
    Object.assign(env, await start(false));
    h = helpers(env);
    await h.openFromTree('parser.py');
  });
  after(async () => {
    await env.app?.quit();
    env.app?.cleanup();
    env.xvfb?.stop();
  });

  // Right-click targets: where the page has no menu of its own, none may appear at all.
  const TARGETS = [
    { name: 'the empty tab strip', selector: '.tabs .new-tab-button', dx: 60 },
    { name: 'a tab', selector: '.tab' },
    { name: 'the Open Files list', selector: '.open-file-item' },
    { name: 'the status bar', selector: '.status-bar' },
    { name: 'a tree row', selector: '.tree-node', pageMenu: '.workspace-context-menu' },
  ];
  for (const target of TARGETS) {
    it(`a right click on ${target.name} opens no web view menu`, async () => {
      await env.app.run(() => {
        window.__contextMenus = 0;
        window.addEventListener('contextmenu', () => window.__contextMenus++, { capture: true, once: true });
      });
      const box = await env.app.run((s) => {
        const r = document.querySelector(s).getBoundingClientRect();
        return [r.right, r.y + r.height / 2, r.x];
      }, target.selector);
      const [x, y] = await h.toScreen(target.dx ? box[0] + target.dx : box[2] + 15, box[1]);
      xdotool(env.xvfb.display, 'mousemove', String(x), String(y), 'click', '3');
      await env.app.waitFor(() => window.__contextMenus === 1, 5000);
      // A round trip through the host: WebKit has handed its menu to the window by then.
      await env.app.invoke('shell.app.name', {});
      const menus = (await waitUntil(() => openMenus(env.xvfb.display).length > 0, 1000))
        ? openMenus(env.xvfb.display)
        : [];
      if (menus.length) h.keys('Escape');
      assert.deepEqual(menus, [], 'no menu window');
      if (target.pageMenu) {
        await env.app.waitFor((s) => !!document.querySelector(s), 5000, target.pageMenu);
        h.keys('Escape');
        await env.app.waitFor((s) => !document.querySelector(s), 5000, target.pageMenu);
      }
    });
  }

  it('a right click in a text field opens its editing menu', async () => {
    h.keys('ctrl+p');
    await env.app.waitFor(() => document.activeElement?.matches('.palette-input'), 5000);
    const box = await env.app.run(() => {
      const r = document.querySelector('.palette-input').getBoundingClientRect();
      return [r.x + 40, r.y + r.height / 2];
    });
    const [x, y] = await h.toScreen(box[0], box[1]);
    xdotool(env.xvfb.display, 'mousemove', String(x), String(y), 'click', '3');
    assert.ok(await waitUntil(() => openMenus(env.xvfb.display).length === 1, 5000), 'one menu window');
    h.keys('Escape');
    await waitUntil(() => openMenus(env.xvfb.display).length === 0, 5000);
    h.keys('Escape');
    await env.app.waitFor(() => !document.querySelector('.palette-input'), 5000);
  });

  // Reload routes while a tab is dirty: page code, a link, and the keys a browser reloads with.
  const RELOADS = [
    {
      name: 'location.reload() from page code',
      run: () =>
        env.app.run(() => {
          setTimeout(() => location.reload(), 0);
        }),
    },
    {
      name: 'a link to the page itself',
      run: () =>
        env.app.run(() => {
          const link = document.createElement('a');
          link.href = '/index.html';
          document.body.append(link);
          setTimeout(() => link.click(), 0);
        }),
    },
    { name: 'F5', run: () => h.keys('F5') },
    { name: 'Control+R', run: () => h.keys('ctrl+r') },
    { name: 'Control+Shift+R', run: () => h.keys('ctrl+shift+r') },
  ];
  // True once the page has been replaced by a new document.
  const reloadedSince = async (origin, timeoutMs) => {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      const now = await env.app.run(() => (window.__VELLIX_HOST__ ? performance.timeOrigin : null)).catch(() => null);
      if (now !== null && now !== origin) return true;
      await sleep(100);
    }
    return false;
  };
  const makeDirty = async () => {
    await env.app.waitFor(() => document.readyState === 'complete' && !!window.__VELLIX_HOST__, 20000);
    if (await env.app.run(() => !!document.querySelector('.tab.active .tab-dirty'))) return;
    await h.openFromTree('parser.py');
    await h.focusEditor();
    h.keys('ctrl+End');
    h.type('unsaved');
    await h.waitForModel(`${PY}unsaved`);
    await env.app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'), 5000);
  };
  for (const route of RELOADS) {
    it(`${route.name} does not reload the page while a tab is dirty`, async () => {
      await makeDirty();
      const origin = await env.app.run(() => performance.timeOrigin);
      if (!route.name.includes('page')) await h.focusEditor();
      await route.run();
      // A round trip through the host: the navigation request reached it before the answer.
      await env.app.invoke('shell.app.name', {}).catch(() => null);
      assert.equal(await reloadedSince(origin, 1500), false, 'the page was reloaded');
      assert.equal(await h.modelText(), `${PY}unsaved`);
    });
  }

  it('once the tab is saved, a reload goes through', async () => {
    await makeDirty();
    const origin = await env.app.run(() => performance.timeOrigin);
    h.keys('ctrl+s');
    assert.ok(await waitUntil(() => readFileSync(env.files.py, 'utf8') === `${PY}unsaved`, 5000), 'saved');
    await env.app.waitFor(() => !document.querySelector('.tab-dirty'), 5000);
    await env.app.run(() => {
      setTimeout(() => location.reload(), 0);
    });
    assert.equal(await reloadedSince(origin, 15000), true, 'a clean page reloads');
  });

  it('Control+Shift+S on a saved file asks where to save; Control+S saves in place', async () => {
    await env.app.waitFor(() => document.readyState === 'complete' && !!window.__VELLIX_HOST__, 20000);
    await h.openFromTree('total.js');
    await h.focusEditor();
    h.keys('ctrl+shift+s');
    assert.ok(
      await waitUntil(() => windowNames(env.xvfb.display).includes('Save File'), 10000),
      'the save dialog opened',
    );
    h.keys('Escape');
    assert.ok(await waitUntil(() => !windowNames(env.xvfb.display).includes('Save File'), 10000));
    await h.focusEditor();
    h.keys('ctrl+End');
    h.type('//');
    await env.app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'), 5000);
    h.keys('ctrl+s');
    assert.ok(await waitUntil(() => readFileSync(env.files.js, 'utf8') === `${JS}//`, 5000), 'saved in place');
    assert.equal(windowNames(env.xvfb.display).includes('Save File'), false);
  });
});
