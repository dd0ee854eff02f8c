import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, startXvfb } from '../lib/harness.mjs';
import { click, openMenuAt, pressKeys, visibleWindows, waitForMenusClosed, waitUntil, windowNames } from '../lib/x11.mjs';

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
    assert.deepEqual(heard.sort(), [['first', 'native.new-file'], ['second', 'native.new-file']]);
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

  it('delivers a clicked item and nothing for a disabled one', async () => {
    await listenTwice('native-menu-command');
    // File menu: "Open..." is disabled, "Print..." is enabled (positions in the 1920 x 1080 screen).
    const windows = visibleWindows(xvfb.display).length;
    await openMenuAt(xvfb.display, 117, 63);
    click(xvfb.display, 150, 163);
    pressKeys(xvfb.display, 'Escape');
    await waitForMenusClosed(xvfb.display, windows);
    await delivered();
    assert.deepEqual(await app.run(() => window.__heard), []);
    await openMenuAt(xvfb.display, 117, 63);
    click(xvfb.display, 150, 289);
    await app.waitFor(() => window.__heard.length >= 2);
    await delivered();
    assert.deepEqual((await app.run(() => window.__heard)).sort(), [['first', 'native.print'], ['second', 'native.print']]);
    await app.run(() => window.__unlisten.forEach((stop) => stop()));
  });

  it('opens the About dialog from the application menu', async () => {
    // The application menu is the bar's first title; About is its first item.
    await openMenuAt(xvfb.display, 50, 63);
    click(xvfb.display, 90, 88);
    assert.ok(await waitUntil(() => windowNames(xvfb.display).includes('About Vellix Editor')), windowNames(xvfb.display).join(', '));
    const artifacts = join(import.meta.dirname, '..', 'artifacts');
    mkdirSync(artifacts, { recursive: true });
    const { execFileSync } = await import('node:child_process');
    execFileSync('import', ['-display', xvfb.display, '-window', 'root', join(artifacts, 'about-dialog.png')]);
    pressKeys(xvfb.display, 'Escape');
  });
});
