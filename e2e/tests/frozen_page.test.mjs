// A page that stops answering cannot keep the window open: Quit still reaches the window, and
// after the grace period the window offers to force-quit.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { isAlive, launchApp, startXvfb } from '../lib/harness.mjs';
import { forceQuitFromDialog, pressKeys, quitUntilForceQuitOffered, windowNames } from '../lib/x11.mjs';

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

describe('a page that stops answering', () => {
  it('is offered to be force-quit after Quit, and Force Quit ends the application', async () => {
    const [appPid] = app.descendants();
    // An unsaved document: a close request the page runs before it freezes asks about it and
    // leaves the window open, so whichever comes first, the window stays until the offer.
    await app.waitFor(() => !!document.querySelector('.new-tab-button'), 20000);
    await app.run(() => document.querySelector('.new-tab-button').click());
    await app.waitFor(() => !!document.querySelector('.monaco-editor textarea'), 20000);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'x');
    await app.waitFor(() => !!document.querySelector('.tab-dirty'), 10000);
    // Then a key makes the page busy-loop for good (started by a key, not by a script whose
    // answer the loop would hold back).
    await app.run(() =>
      window.addEventListener(
        'keydown',
        (event) => {
          if (event.key === 'F9') for (;;) {}
        },
        true,
      ),
    );
    pressKeys(xvfb.display, 'F9');
    // WebKit notices the page stopped answering after a few seconds; keys then reach the menu.
    // Until the offer shows, Quit is pressed again, as a user would.
    const offered = await quitUntilForceQuitOffered(xvfb.display);
    assert.ok(offered, `windows: ${windowNames(xvfb.display).join(', ')}`);
    assert.ok(isAlive(appPid), 'the application waits for the user');

    const ended = await forceQuitFromDialog(xvfb.display, appPid);
    assert.ok(ended, `the application ended; windows: ${windowNames(xvfb.display).join(', ')}`);
  });
});
