// The page's modal parts hold the keyboard: the focus moves in when one opens, Tab and Shift+Tab go
// round its own controls, the rest of the page is inert, and the focus goes back where it was when
// it closes; a prompt opened above the settings drawer gives the focus back to the drawer.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { editorText, fake, openFromMenu, openPage, pollUntil, startBrowser, stopBrowser } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

const focusIn = (page, selector) => page.evaluate((s) => !!document.activeElement?.closest(s), selector);
const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent ?? null);
const inertCount = (page) => page.evaluate(() => document.querySelectorAll('[inert]').length);

async function editorWithFocus(page) {
  await openFromMenu(page, '/w/notes.txt');
  await page.click('.monaco-editor .view-lines');
  await pollUntil(() => focusIn(page, '.monaco-editor'));
}

describe('dialogs hold the keyboard', () => {
  it('the settings drawer: Tab goes round its controls both ways and never reaches the editor', async () => {
    const page = await openPage({ files: { '/w/notes.txt': 'alpha\n' } });
    await editorWithFocus(page);
    await fake(page, () => window.__FAKE_HOST__.emit('native-menu-settings', null));
    await page.waitForSelector('.settings-drawer');
    await pollUntil(() => focusIn(page, '.settings-drawer'));
    assert.ok(
      await page.evaluate(() => !!document.querySelector('.layout').closest('[inert]')),
      'the page behind is inert',
    );
    const controls = await page.evaluate(
      () => document.querySelectorAll('.settings-drawer :is(button, input, select)').length,
    );
    // Once round and past the start again, forwards, then as far backwards.
    const seen = new Set();
    for (let i = 0; i < controls + 2; i += 1) {
      await page.keyboard.press('Tab');
      assert.ok(await focusIn(page, '.settings-drawer'), `after Tab ${i + 1}`);
      seen.add(await page.evaluate(() => document.activeElement.outerHTML));
    }
    assert.equal(seen.size, controls, 'every control was reached');
    for (let i = 0; i < controls + 2; i += 1) {
      await page.keyboard.press('Shift+Tab');
      assert.ok(await focusIn(page, '.settings-drawer'), `after Shift+Tab ${i + 1}`);
    }
    assert.equal(await editorText(page), 'alpha\n');
    await page.keyboard.press('Escape');
    await pollUntil(async () => !(await page.$('.settings-drawer')));
    assert.ok(await focusIn(page, '.monaco-editor'), 'the focus is back in the editor');
    assert.equal(await inertCount(page), 0);
  });

  it('a prompt over the drawer takes the focus, and gives it back to the drawer, then the drawer to the editor', async () => {
    const page = await openPage({ files: { '/w/notes.txt': 'alpha\n' } });
    await editorWithFocus(page);
    await page.keyboard.type('x');
    await page.waitForSelector('.tab.active .tab-dirty');
    const typed = await editorText(page);
    await fake(page, () => window.__FAKE_HOST__.emit('native-menu-settings', null));
    await pollUntil(() => focusIn(page, '.settings-drawer'));
    await page.keyboard.press('Tab');
    const inDrawer = await page.evaluate(() => document.activeElement.outerHTML);

    await fake(page, () => window.__FAKE_HOST__.emit('native-menu-command', 'native.close-file'));
    await page.waitForSelector('.unsaved-dialog');
    assert.equal(await focusedText(page), 'Save', 'the prompt offers Save first');
    assert.ok(
      await page.evaluate(() => !!document.querySelector('.settings-drawer').closest('[inert]')),
      'the drawer below is inert',
    );
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedText(page), 'Cancel', 'Shift+Tab from the first button goes round to the last');
    await page.keyboard.press('Enter');
    await pollUntil(async () => !(await page.$('.unsaved-dialog')));
    assert.equal(await page.evaluate(() => document.activeElement.outerHTML), inDrawer);
    assert.equal(await page.evaluate(() => !!document.querySelector('.settings-drawer').closest('[inert]')), false);

    await page.keyboard.press('Escape');
    await pollUntil(async () => !(await page.$('.settings-drawer')));
    assert.ok(await focusIn(page, '.monaco-editor'));
    assert.equal(await inertCount(page), 0);
    assert.equal(await editorText(page), typed);
  });

  it('the save-conflict question takes the focus on Cancel and keeps Tab among its buttons', async () => {
    const page = await openPage({ files: { '/w/notes.txt': 'alpha\n' } });
    await editorWithFocus(page);
    await page.keyboard.type('x');
    await page.waitForSelector('.tab.active .tab-dirty');
    await fake(page, () => window.__FAKE_HOST__.changeOnDisk('/w/notes.txt', 'theirs\n'));
    await page.keyboard.press('Control+s');
    await page.waitForSelector('.save-conflict-dialog');
    await pollUntil(async () => (await focusedText(page)) === 'Cancel');
    const order = [];
    for (let i = 0; i < 4; i += 1) {
      await page.keyboard.press('Tab');
      order.push(await focusedText(page));
    }
    assert.deepEqual(order, ['Overwrite', 'Reload', 'Cancel', 'Overwrite']);
    await page.keyboard.press('Escape');
    await pollUntil(async () => !(await page.$('.save-conflict-dialog')));
    assert.ok(await focusIn(page, '.monaco-editor'));
    assert.equal(await fake(page, () => window.__FAKE_HOST__.files.get('/w/notes.txt')), 'theirs\n');
  });
});
