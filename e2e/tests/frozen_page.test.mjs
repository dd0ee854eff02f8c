// A page that stops answering cannot keep the window open: Quit still reaches the window, and
// after the grace period the window offers to force-quit.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { launchApp, startXvfb } from '../lib/harness.mjs';
import { pressKeys, waitUntil, windowNames, xdotool } from '../lib/x11.mjs';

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

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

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
    await app.run(() => window.addEventListener('keydown', (event) => { if (event.key === 'F9') for (;;) {} }, true));
    pressKeys(xvfb.display, 'F9');
    // WebKit notices the page stopped answering after a few seconds; keys then reach the menu.
    // Until the offer shows, Quit is pressed again, as a user would.
    const offered = await waitUntil(() => {
      if (windowNames(xvfb.display).includes('Not Responding')) return true;
      pressKeys(xvfb.display, 'ctrl+q');
      return windowNames(xvfb.display).includes('Not Responding');
    }, 30000);
    assert.ok(offered, `windows: ${windowNames(xvfb.display).join(', ')}`);
    assert.ok(alive(appPid), 'the application waits for the user');

    const [dialog] = execFileSync('xdotool', ['search', '--name', '^Not Responding$'], {
      env: { ...process.env, DISPLAY: xvfb.display },
      encoding: 'utf8',
    }).trim().split('\n');
    const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', dialog], {
      env: { ...process.env, DISPLAY: xvfb.display },
      encoding: 'utf8',
    });
    const value = (key) => Number(new RegExp(`^${key}=(\\d+)`, 'm').exec(geometry)[1]);
    // Force Quit is the right one of the two buttons along the dialog's bottom edge. Under load
    // the dialog may not take the first click yet, so the click is repeated until the end.
    const x = value('X') + Math.round(value('WIDTH') * 0.75);
    const y = value('Y') + value('HEIGHT') - 12;
    const ended = await waitUntil(() => {
      if (!alive(appPid)) return true;
      xdotool(xvfb.display, 'mousemove', String(x), String(y), 'click', '1');
      return !alive(appPid);
    }, 20000);
    assert.ok(ended, `the application ended; windows: ${windowNames(xvfb.display).join(', ')}`);
  });
});
