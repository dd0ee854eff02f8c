// The page's modal parts in the real window: the settings drawer, the command palette and the
// unsaved-changes prompt take the focus when they open, Tab goes round their own controls and never
// reaches the editor behind them (with autosave on, a Tab there would be written to disk), the page
// behind is inert, and the focus is back in the editor when they close.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { pressKeys, xdotool } from '../lib/x11.mjs';

const TEXT = 'alpha\nbeta\ngamma\n';

let xvfb;
let app;
let file;

before(async () => {
  xvfb = await startXvfb();
  const folders = scratchFolders();
  file = join(folders.work, 'notes.txt');
  writeFileSync(file, TEXT);
  seedSettings(folders, { autosave: true });
  app = await launchApp({ display: xvfb.display, folders, args: [file] });
  await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'notes.txt');
  await app.waitFor(() => document.querySelectorAll('.monaco-editor .view-lines .view-line').length >= 3);
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

// The document as the editor shows it (every line is on screen for this small file).
const shownText = () =>
  app.run(() =>
    [...document.querySelectorAll('.monaco-editor .view-lines .view-line')]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((line) => line.textContent.replace(/\u00a0/g, ' '))
      .join('\n'),
  );

const focusIn = (selector) => app.run((s) => !!document.activeElement?.closest(s), selector);

/** Puts the focus in the editor by a real click on its text, as a user does. */
async function clickIntoEditor() {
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
  const seen = await app.waitFor(() => window.__seen);
  const box = await app.run(() => {
    const r = document.querySelector('.monaco-editor .view-lines').getBoundingClientRect();
    return [r.left + 200, r.top + 60];
  });
  xdotool(
    xvfb.display,
    'mousemove',
    String(Math.round(box[0] + 700 - seen[0])),
    String(Math.round(box[1] + 500 - seen[1])),
    'click',
    '1',
  );
  await app.waitFor(() => !!document.activeElement?.closest('.monaco-editor'));
}

const DIALOGS = [
  { name: 'the settings drawer', open: ['ctrl+comma'], dialog: '.settings-drawer', close: ['Escape'] },
  { name: 'the command palette', open: ['ctrl+p'], dialog: '.palette', close: ['Escape'] },
  // Shift+Tab from Save goes round to Cancel, the last button; Enter presses it.
  {
    name: 'the unsaved-changes prompt',
    dirty: true,
    open: ['ctrl+w'],
    dialog: '.unsaved-dialog',
    close: ['shift+Tab', 'Return'],
  },
];

describe('dialogs hold the keyboard in the real window', () => {
  for (const { name, dirty, open, dialog, close } of DIALOGS) {
    it(`${name}: Tab stays inside, the editor behind is untouched, the focus comes back`, async () => {
      await clickIntoEditor();
      if (dirty) {
        // Autosave would clean the tab again: the prompt needs a tab with unsaved changes.
        pressKeys(xvfb.display, 'ctrl+comma');
        await app.waitFor(() => !!document.querySelector('.settings-drawer'));
        await app.run(() => document.querySelector('.autosave-control input').click());
        await app.waitFor(() => document.querySelector('.status-save-mode')?.textContent === 'Manual save');
        pressKeys(xvfb.display, 'Escape');
        await app.waitFor(() => !document.querySelector('.settings-drawer'));
        await clickIntoEditor();
        pressKeys(xvfb.display, 'End', 'x');
        await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'));
      }
      const before = await shownText();
      const onDisk = readFileSync(file, 'utf8');

      pressKeys(xvfb.display, ...open);
      await app.waitFor((s) => !!document.querySelector(s), undefined, dialog);
      await app
        .waitFor((s) => !!document.activeElement?.closest(s), 5000, dialog)
        .catch(async () =>
          assert.fail(`the focus stayed in ${await app.run(() => document.activeElement?.className)}`),
        );
      assert.ok(
        await app.run(() => document.querySelector('.layout').closest('[inert]') !== null),
        'the page behind is inert',
      );

      await app.run(() => {
        if (window.__e2eTabs !== undefined) return;
        window.__e2eTabs = 0;
        document.addEventListener(
          'keydown',
          (event) => {
            if (event.key === 'Tab') window.__e2eTabs += 1;
          },
          true,
        );
      });
      const tabsBefore = await app.run(() => window.__e2eTabs);
      pressKeys(xvfb.display, 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab');
      // All six have reached the page before anything is looked at.
      await app.waitFor((n) => window.__e2eTabs === n, undefined, tabsBefore + 6);
      assert.ok(await focusIn(dialog), 'after six Tabs the focus is still inside');
      assert.equal(await shownText(), before, 'the document behind is unchanged');
      assert.equal(readFileSync(file, 'utf8'), onDisk, 'nothing was written');

      pressKeys(xvfb.display, ...close);
      await app.waitFor((s) => !document.querySelector(s), undefined, dialog);
      await app
        .waitFor(() => !!document.activeElement?.closest('.monaco-editor'), 5000)
        .catch(async () =>
          assert.fail(`the focus went to ${await app.run(() => document.activeElement?.outerHTML.slice(0, 80))}`),
        );
      assert.equal(await app.run(() => document.querySelectorAll('[inert]').length), 0, 'nothing stays inert');
      // A key typed now lands in the document.
      const closed = await shownText();
      pressKeys(xvfb.display, 'ctrl+End', 'y');
      const deadline = Date.now() + 5000;
      while ((await shownText()) === closed && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      assert.equal(await shownText(), `${closed}y`);
      // Autosave writes it; the next case starts from a clean tab.
      if (!dirty) await app.waitFor(() => !document.querySelector('.tab.active .tab-dirty'));
    });
  }
});
