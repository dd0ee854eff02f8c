import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, startXvfb } from '../lib/harness.mjs';
import { pressKeys, visibleWindows, waitForMenusClosed, waitUntil, windowNames } from '../lib/x11.mjs';

let xvfb;
let app;

before(async () => {
  xvfb = await startXvfb();
  app = await launchApp({ display: xvfb.display });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

async function listenTwice(event) {
  await app.driver.executeAsyncScript(
    `const [name, done] = [arguments[0], arguments[arguments.length - 1]];
     window.__heard = [];
     Promise.all([
       window.__VELLIX_HOST__.listen(name, (payload) => window.__heard.push(['first', payload])),
       window.__VELLIX_HOST__.listen(name, (payload) => window.__heard.push(['second', payload])),
     ]).then((unlisten) => { window.__unlisten = unlisten; done(); });`,
    [event],
  );
}

// The host answers a bridge call only after the events it sent before it: once this returns,
// every event of an earlier menu choice has reached the page.
const delivered = () => app.invoke('load_settings', {});

describe('the native menu bar in the real window', () => {
  it('delivers an enabled item chosen by its key to every listener, once each', async () => {
    await listenTwice('native-menu-command');
    await app.run(() => document.activeElement?.blur());
    pressKeys(xvfb.display, 'ctrl+n');
    await app.waitFor(() => window.__heard.length >= 2);
    await delivered();
    const heard = await app.run(() => window.__heard);
    assert.deepEqual(heard.sort(), [
      ['first', 'native.new-file'],
      ['second', 'native.new-file'],
    ]);
    await app.run(() => window.__unlisten.forEach((stop) => stop()));
  });

  it('stops delivering to a listener once it unlistened', async () => {
    await listenTwice('native-menu-command');
    await app.run(() => window.__unlisten[0]());
    pressKeys(xvfb.display, 'ctrl+n');
    await app.waitFor(() => window.__heard.length >= 1);
    await delivered();
    assert.deepEqual(await app.run(() => window.__heard), [['second', 'native.new-file']]);
    await app.run(() => window.__unlisten[1]());
  });

  it('opens File with Alt+F and delivers an item chosen by its mnemonic', async () => {
    await listenTwice('native-menu-command');
    await app.run(() => document.activeElement?.blur());
    const windows = visibleWindows(xvfb.display).length;
    pressKeys(xvfb.display, 'alt+f');
    assert.ok(await waitUntil(() => visibleWindows(xvfb.display).length > windows), 'Alt+F opened no menu');
    // "_Print..." in File.
    pressKeys(xvfb.display, 'p');
    await waitForMenusClosed(xvfb.display, windows);
    await app.waitFor(() => window.__heard.length >= 2);
    await delivered();
    assert.deepEqual((await app.run(() => window.__heard)).sort(), [
      ['first', 'native.print'],
      ['second', 'native.print'],
    ]);
    await app.run(() => window.__unlisten.forEach((stop) => stop()));
  });

  it('Help > Keyboard Shortcuts shows every key of the menu as this system has them', async () => {
    const windows = visibleWindows(xvfb.display).length;
    pressKeys(xvfb.display, 'alt+h');
    assert.ok(await waitUntil(() => visibleWindows(xvfb.display).length > windows), 'Alt+H opened no menu');
    pressKeys(xvfb.display, 'k');
    await waitForMenusClosed(xvfb.display, windows);
    await app.waitFor(() => document.querySelector('.keyboard-shortcuts') !== null, 10000);
    const rows = await app.run(() =>
      [...document.querySelectorAll('.keyboard-shortcuts tr')].map((row) =>
        [...row.querySelectorAll('td')].map((cell) => cell.textContent),
      ),
    );
    const keyOf = (title) => rows.find(([name]) => name === title)?.[1];
    assert.equal(keyOf('Close Window'), 'Ctrl+Shift+W');
    assert.equal(keyOf('Close File'), 'Ctrl+W');
    assert.equal(keyOf('Find Previous'), 'Shift+F3');
    assert.equal(keyOf('Next File'), 'Ctrl+PageDownCtrl+Tab');
    assert.equal(keyOf('Hide Vellix Editor'), undefined);
    pressKeys(xvfb.display, 'Escape');
    await app.waitFor(() => document.querySelector('.keyboard-shortcuts') === null, 10000);
  });

  it('opens the About dialog from the end of the Help menu', async () => {
    const windows = visibleWindows(xvfb.display).length;
    pressKeys(xvfb.display, 'alt+h');
    assert.ok(await waitUntil(() => visibleWindows(xvfb.display).length > windows), 'Alt+H opened no menu');
    pressKeys(xvfb.display, 'a');
    assert.ok(
      await waitUntil(() => windowNames(xvfb.display).includes('About Vellix Editor')),
      windowNames(xvfb.display).join(', '),
    );
    const artifacts = join(import.meta.dirname, '..', 'artifacts');
    mkdirSync(artifacts, { recursive: true });
    const { execFileSync } = await import('node:child_process');
    execFileSync('import', ['-display', xvfb.display, '-window', 'root', join(artifacts, 'about-dialog.png')]);
    pressKeys(xvfb.display, 'Escape');
  });
});
