// Two editors started without a session bus, each in its own window, with the same file dirty:
// neither takes the other's live text for recovered, and after both are killed the next start
// brings back both edits, each in a tab of its own.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { isAlive, journalTexts, launchApp, scratchFolders, startXvfb, waitForExit } from '../lib/harness.mjs';
import { pressKeys, waitUntil, xdotool } from '../lib/x11.mjs';

let xvfb;
let folders;
let notePath;
let journalFolder;
let noBus;
const apps = [];

const journaled = () => journalTexts(journalFolder).map((t) => t.slice(t.indexOf('}\n') + 2));

// The text shown by `app`'s editor, lines in order.
const shownText = (app) =>
  app.run(() =>
    [...document.querySelectorAll('.monaco-editor .view-lines .view-line')]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((line) => line.textContent.replace(/\u00a0/g, ' '))
      .join('\n'),
  );

async function waitUntilAsync(check, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await check()) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return check();
}

async function startEditor() {
  const app = await launchApp({
    display: xvfb.display,
    folders,
    args: [notePath],
    extraEnv: { DBUS_SESSION_BUS_ADDRESS: noBus },
  });
  apps.push(app);
  await app.waitFor(() => document.querySelector('.monaco-editor .view-lines')?.textContent.startsWith('saved'), 30000);
  return app;
}

async function typeAtEnd(app, words) {
  await app.run(() => document.querySelector('.monaco-editor textarea').focus());
  await app.waitFor(() => document.hasFocus() && !!document.activeElement?.closest('.monaco-editor'), 10000);
  pressKeys(xvfb.display, 'ctrl+End');
  xdotool(xvfb.display, 'type', '--delay', '30', words);
  await app.waitFor(
    (w) => document.querySelector('.monaco-editor .view-lines').textContent.includes(w.replace(/ /g, '\u00a0')),
    10000,
    words,
  );
}

before(async () => {
  xvfb = await startXvfb();
  folders = scratchFolders();
  noBus = `unix:path=${join(folders.root, 'no-bus')}`;
  notePath = join(folders.work, 'note.txt');
  writeFileSync(notePath, 'saved line\n');
  journalFolder = join(folders.state, 'com.kestrow.tessary', 'recovery');
});

after(async () => {
  for (const app of apps) await app.quit();
  apps[0]?.cleanup();
  xvfb?.stop();
});

describe('two editors without a session bus', () => {
  let first;
  let second;

  it("neither recovers the other's live text", async () => {
    first = await startEditor();
    await typeAtEnd(first, 'typed in A');
    assert.ok(
      await waitUntil(() => journaled().includes('saved line\ntyped in A'), 10000),
      `journal: ${JSON.stringify(journaled())}`,
    );

    second = await startEditor();
    // The journal as the second editor's page found it at its start: its own call comes after.
    const loaded = await second.invoke('recovery_load', {});
    assert.ok(loaded.ok, loaded.error);
    assert.deepEqual(
      loaded.value.documents.map((d) => d.content),
      [],
    );
    assert.equal(await second.run(() => document.querySelectorAll('.tab').length), 1);
    assert.doesNotMatch(await second.run(() => document.querySelector('.open-error')?.textContent ?? ''), /Recovered/);
    assert.equal(await shownText(second), 'saved line\n');

    await typeAtEnd(second, 'typed in B');
    assert.ok(
      await waitUntil(() => journaled().includes('saved line\ntyped in B'), 10000),
      `journal: ${JSON.stringify(journaled())}`,
    );
    // The first editor's text is still its own, as typed.
    assert.deepEqual(journaled().sort(), ['saved line\ntyped in A', 'saved line\ntyped in B']);
  });

  it('after both are killed, the next start brings back both edits, each in its own tab', async () => {
    for (const app of [first, second]) {
      const pid = app.editorPid();
      assert.ok(pid, 'found an editor');
      process.kill(pid, 'SIGKILL');
      assert.ok(await waitForExit(pid), 'the editor ended');
      assert.ok(!isAlive(pid));
    }
    assert.equal(readFileSync(notePath, 'utf8'), 'saved line\n');

    const next = await launchApp({ display: xvfb.display, folders, extraEnv: { DBUS_SESSION_BUS_ADDRESS: noBus } });
    apps.push(next);
    await next.waitFor(() => document.querySelectorAll('.tab').length === 2, 30000);
    await next.waitFor(
      () => /Recovered 2 unsaved documents/.test(document.querySelector('.open-error')?.textContent ?? ''),
      10000,
    );
    assert.equal(await next.run(() => document.querySelectorAll('.tab .tab-dirty').length), 2);
    const texts = [];
    for (const index of [0, 1]) {
      await next.run((i) => document.querySelectorAll('.tab')[i].click(), index);
      await next.waitFor((i) => document.querySelectorAll('.tab')[i].classList.contains('active'), 10000, index);
      // Monaco draws the tab's text on a later frame.
      let shown;
      assert.ok(
        await waitUntilAsync(
          async () => /^saved line\ntyped in [AB]$/.test((shown = await shownText(next))) && !texts.includes(shown),
          20000,
        ),
        `tab ${index} shows ${JSON.stringify(shown)}`,
      );
      texts.push(shown);
    }
    assert.deepEqual(texts.sort(), ['saved line\ntyped in A', 'saved line\ntyped in B']);
  });
});
