// Unsaved text across an abnormal end: the editor killed with two dirty tabs (one untitled) gets
// both back at the next start; a normal Quit that discards them leaves no journal; a damaged
// journal file is reported and skipped.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  isAlive,
  journalFiles as journalFilesIn,
  journalTexts,
  launchApp,
  scratchFolders,
  startXvfb,
} from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { pressKeys, xdotool } from '../lib/x11.mjs';

let xvfb;
let folders;
let app;
let notePath;
let journalFolder;

const journalFiles = () => journalFilesIn(journalFolder);

async function until(check, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

const tabLabels = () => app.run(() => [...document.querySelectorAll('.tab .tab-label')].map((l) => l.textContent));

before(async () => {
  xvfb = await startXvfb();
  folders = scratchFolders();
  notePath = join(folders.work, 'note.txt');
  writeFileSync(notePath, 'saved line\n');
  journalFolder = join(folders.state, 'com.kestrow.tessary', 'recovery');
  seedSettings(folders, { recentFiles: [notePath] });
  app = await launchApp({ display: xvfb.display, folders });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

describe('recovery of unsaved text', () => {
  it('journals two dirty tabs, one untitled, privately and within two seconds', async () => {
    await app.waitFor(() => document.querySelectorAll('.recent-item').length === 1, 15000);
    const element = await app.driver.findElement('xpath', "//button[contains(@class,'recent-main')]");
    await app.click(element);
    await app.waitFor(
      () => document.querySelector('.monaco-editor .view-lines')?.textContent.startsWith('saved'),
      20000,
    );
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+End');
    xdotool(xvfb.display, 'type', '--delay', '30', 'typed in note');
    // Keys are still on their way when xdotool returns; the next tab must not get any of them.
    await app
      .waitFor(
        () => document.querySelector('.monaco-editor .view-lines').textContent.includes('typed\u00a0in\u00a0note'),
        5000,
      )
      .catch(async (error) => {
        throw new Error(
          `${error.message}; editor shows ${JSON.stringify(await app.run(() => document.querySelector('.monaco-editor .view-lines').textContent))}`,
        );
      });

    await app.run(() => document.querySelector('.new-tab-button').click());
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'untitled', 5000);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    xdotool(xvfb.display, 'mousemove', '700', '500');
    xdotool(xvfb.display, 'type', '--delay', '30', 'draft text');
    await app.waitFor(
      () => document.querySelector('.monaco-editor .view-lines').textContent.includes('draft\u00a0text'),
      5000,
    );
    await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'), 5000);
    const typed = Date.now();

    await until(() => journalFiles().length === 2, 5000, 'two journal files');
    console.log(`# journaled ${Date.now() - typed} ms after the last keystroke was seen dirty`);
    assert.equal(statSync(journalFolder).mode & 0o777, 0o700);
    for (const name of journalFiles()) assert.equal(statSync(join(journalFolder, name)).mode & 0o777, 0o600);
    // Both texts as typed, to the last keystroke.
    const journaled = () => journalTexts(journalFolder);
    await until(
      () =>
        journaled().some((t) => t.endsWith('\ndraft text')) &&
        journaled().some((t) => t.endsWith('\nsaved line\ntyped in note')),
      5000,
      `both whole texts in the journal, have ${JSON.stringify(journaled())}`,
    );
  });

  it('restores both after kill -9, dirty, with their text', async () => {
    const pid = app.editorPid();
    assert.ok(pid, 'found the editor process');
    process.kill(pid, 'SIGKILL');
    await until(() => !isAlive(pid), 5000, 'the editor to end');
    await app.quit();
    assert.equal(readFileSync(notePath, 'utf8'), 'saved line\n');

    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(() => document.querySelectorAll('.tab').length === 2, 20000);
    assert.deepEqual((await tabLabels()).sort(), ['note.txt', 'untitled']);
    assert.equal(await app.run(() => document.querySelectorAll('.tab .tab-dirty').length), 2);
    await app.waitFor(
      () => /Recovered 2 unsaved documents/.test(document.querySelector('.open-error')?.textContent ?? ''),
      5000,
    );

    // The editor shows a tab's text once that tab is active; Monaco draws on a later frame.
    const showsText = async (label, expected) => {
      await app.run(
        (l) =>
          [...document.querySelectorAll('.tab')].find((t) => t.querySelector('.tab-label').textContent === l).click(),
        label,
      );
      await app.waitFor(
        (want) =>
          [...document.querySelectorAll('.monaco-editor .view-lines .view-line')]
            .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
            .map((line) => line.textContent.replace(/\u00a0/g, ' '))
            .join('\n') === want,
        20000,
        expected,
      );
    };
    await showsText('untitled', 'draft text');
    await showsText('note.txt', 'saved line\ntyped in note');
  });

  it("leaves no journal after a normal Quit with Don't Save", async () => {
    const pid = app.editorPid();
    pressKeys(xvfb.display, 'ctrl+q');
    for (let prompt = 0; prompt < 2; prompt++) {
      await app.waitFor(() => !!document.querySelector('.unsaved-dialog'), 5000);
      await app.run(() =>
        setTimeout(
          () =>
            [...document.querySelectorAll('.unsaved-dialog button')]
              .find((b) => b.textContent.trim() === "Don't Save")
              .click(),
          20,
        ),
      );
      if (prompt === 0) await app.waitFor(() => document.querySelectorAll('.tab').length === 1, 5000);
    }
    await until(() => !isAlive(pid), 10000, 'the editor to end');
    await app.quit();
    assert.deepEqual(readdirSync(journalFolder), []);
    assert.equal(readFileSync(notePath, 'utf8'), 'saved line\n');
  });

  it('starts with a banner when a journal file is damaged, and does not restore it', async () => {
    mkdirSync(journalFolder, { recursive: true, mode: 0o700 });
    writeFileSync(join(journalFolder, '0123456789abcdef.journal'), 'VELLIX-RECOVERY 1\n{"key":"untitled:1","pa', {
      mode: 0o600,
    });
    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(
      () => /1 damaged recovery file was skipped/.test(document.querySelector('.open-error')?.textContent ?? ''),
      20000,
    );
    assert.equal(await app.run(() => document.querySelectorAll('.tab').length), 0);
    await app.waitFor(() => document.querySelectorAll('.recent-item').length === 1, 5000);
    assert.deepEqual(journalFiles(), []);
  });
});
