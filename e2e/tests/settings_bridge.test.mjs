// Settings through the bridge: defaults on a first start, the exact file on save, and the token
// kept out of settings.json.
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, startXvfb } from '../lib/harness.mjs';

let xvfb;
let app;

before(async () => {
  xvfb = await startXvfb();
  app = await launchApp({ display: xvfb.display });
  // The page decides its own first save shortly after it starts; let that pass so that the
  // file changes below come from these calls alone.
  await app.waitFor(() => !!document.querySelector('.welcome-state'));
  await app.settingsSaveDecided();
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const settingsFile = () => join(app.folders.config, 'com.kestrow.tessary', 'settings.json');

describe('load_settings and save_settings in the real application', () => {
  it('loads the defaults on a first start, ignoring any arguments', async () => {
    const loaded = await app.invoke('load_settings', { ignored: [1, 2, 3] });
    assert.ok(loaded.ok, loaded.error);
    assert.equal(loaded.value.theme, 'ember');
    assert.deepEqual(loaded.value.github, { connected: false, token: '', username: '' });
  });

  it('saves the whole record and reads it back, the token stored apart', async () => {
    const { value: record } = await app.invoke('load_settings', {});
    record.fontSize = 16;
    record.recentFiles = ['/tmp/é.txt'];
    record.github = { connected: true, token: 'ghp_e2eSecretToken', username: 'octo' };
    record.fallbackEncoding = 'KOI8-R';
    assert.deepEqual(await app.invoke('save_settings', { settings: record }), { ok: true, value: null });
    const text = readFileSync(settingsFile(), 'utf8');
    assert.match(text, /"fontSize": 16/);
    assert.match(text, /"\/tmp\/é\.txt"/);
    assert.match(text, /"recentFolders": \[\],\n {2}"fallbackEncoding": "KOI8-R"\n\}$/);
    assert.doesNotMatch(text, /ghp_e2eSecretToken/);
    const again = await app.invoke('load_settings', {});
    assert.equal(again.value.github.token, 'ghp_e2eSecretToken');
    assert.equal(again.value.fontSize, 16);
    assert.equal(again.value.fallbackEncoding, 'KOI8-R');
  });

  it('refuses a record that does not decode, naming the argument, and leaves the file alone', async () => {
    const before = statSync(settingsFile()).mtimeMs;
    const { value: record } = await app.invoke('load_settings', {});
    delete record.recentFolders;
    const answer = await app.invoke('save_settings', { settings: record });
    assert.equal(answer.ok, false);
    assert.match(answer.error, /`settings`.*`save_settings`/);
    assert.equal(statSync(settingsFile()).mtimeMs, before);
  });
});
