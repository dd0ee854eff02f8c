// The editor's files in the XDG folders: settings stay in the configuration folder, while the
// session and the recovery journal are state and the web view's data is data. An older version
// kept all of them in the configuration folder; the first start of this one moves them over,
// and the unsaved text they hold comes back.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { isAlive, journalFiles, journalTexts, launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { pressKeys, xdotool } from '../lib/x11.mjs';

const IDENTIFIER = 'com.kestrow.tessary';

let xvfb;
let app;
let folders;

before(async () => {
  xvfb = await startXvfb();
  folders = scratchFolders();
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

async function until(check, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

describe('files left in the configuration folder by an older version', () => {
  const oldDir = () => join(folders.config, IDENTIFIER);
  const newJournal = () => join(folders.state, IDENTIFIER, 'recovery');

  it('are made as an older version made them: unsaved text journaled beside the settings', async () => {
    const note = join(folders.work, 'note.txt');
    writeFileSync(note, 'saved line\n');
    // An older version's places: state and data in the configuration folder.
    app = await launchApp({
      display: xvfb.display,
      folders,
      args: [note],
      extraEnv: { XDG_STATE_HOME: folders.config, XDG_DATA_HOME: folders.config },
    });
    await app.waitFor(
      () => document.querySelector('.monaco-editor .view-lines')?.textContent.startsWith('saved'),
      20000,
    );
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+End');
    xdotool(xvfb.display, 'type', '--delay', '30', 'unsaved words');
    const journal = join(oldDir(), 'recovery');
    await until(
      () => journalTexts(journal).some((text) => text.endsWith('saved line\nunsaved words')),
      10000,
      'the journal',
    );
    assert.ok(existsSync(join(oldDir(), 'webkit')), readdirSync(oldDir()).join(' '));
    const pid = app.editorPid();
    process.kill(pid, 'SIGKILL');
    await until(() => !isAlive(pid), 5000, 'the editor to end');
    await app.quit();
  });

  it('move to the state and data folders at the next start, and the unsaved text comes back', async () => {
    const journaled = journalTexts(join(oldDir(), 'recovery'));
    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(() => document.querySelectorAll('.tab .tab-dirty').length === 1, 20000);
    await app.waitFor(
      () =>
        document
          .querySelector('.monaco-editor .view-lines')
          ?.textContent.replace(/\u00a0/g, ' ')
          .includes('unsaved words'),
      20000,
    );
    // The same journal files, now in the state folder, and nothing of them left behind.
    assert.deepEqual(journalTexts(newJournal()).sort(), journaled.sort());
    assert.equal(statSync(newJournal()).mode & 0o777, 0o700);
    assert.equal(existsSync(join(oldDir(), 'recovery')), false, readdirSync(oldDir()).join(' '));
    assert.equal(existsSync(join(oldDir(), 'webkit')), false, readdirSync(oldDir()).join(' '));
    assert.ok(existsSync(join(folders.root, 'data', IDENTIFIER, 'webkit')));
    assert.ok(existsSync(join(folders.root, 'cache', IDENTIFIER, 'webkit')));
    // The configuration folder keeps only what is configuration.
    assert.deepEqual(
      readdirSync(oldDir()).filter(
        (name) => name === 'recovery' || name.startsWith('session') || name.startsWith('webkit'),
      ),
      [],
    );
    assert.equal(journalFiles(join(oldDir(), 'recovery')).length, 0);
  });
});
