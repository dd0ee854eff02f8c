// The tab keys in the real window: GTK binds Control+Tab to moving the focus and the window
// matches menu keys first, so these keys must reach the page and do their one thing there.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { pressKeys } from '../lib/x11.mjs';

let xvfb;
let app;

before(async () => {
  xvfb = await startXvfb();
  app = await launchApp({ display: xvfb.display, folders: scratchFolders() });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const activeTab = () => app.run(() => document.querySelector('.tab.active .tab-label')?.textContent ?? null);

describe('the tab keys in the real window', () => {
  it('walk three tabs from the editor by X key presses', async () => {
    await app.waitFor(() => !!document.querySelector('.welcome-state'), 15000);
    for (let count = 1; count <= 3; count++) {
      pressKeys(xvfb.display, 'ctrl+n');
      await app.waitFor((n) => document.querySelectorAll('.tab').length === n, 20000, count);
    }
    await app.waitFor(() => !!document.activeElement?.closest('.monaco-editor'), 20000);
    const steps = [
      ['ctrl+Tab', 'untitled'],
      ['ctrl+Tab', 'untitled 2'],
      ['ctrl+shift+Tab', 'untitled'],
      ['ctrl+Prior', 'untitled 3'],
      ['ctrl+Next', 'untitled'],
      ['alt+2', 'untitled 2'],
      ['alt+3', 'untitled 3'],
    ];
    for (const [key, expected] of steps) {
      pressKeys(xvfb.display, key);
      await app
        .waitFor((name) => document.querySelector('.tab.active .tab-label')?.textContent === name, 5000, expected)
        .catch(async () => assert.equal(await activeTab(), expected, `after ${key}`));
    }
    // The focus stayed in the page's editor, and nothing was typed into it.
    assert.ok(await app.run(() => !!document.activeElement?.closest('.monaco-editor')));
    assert.equal(await app.run(() => document.querySelectorAll('.tab-dirty').length), 0);
  });
});
