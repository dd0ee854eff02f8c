// Settings in the real window: a settings file that cannot be read is neither replaced by the
// defaults nor allowed to take the stored GitHub token with it, and the user is told why and
// where its copy went.
import assert from 'node:assert/strict';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { PATIENCE_MS, launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';

let xvfb;
let app;
const folders = scratchFolders();
let settingsFile;

before(async () => {
  xvfb = await startXvfb();
});

after(async () => {
  await app?.quit();
  xvfb?.stop();
  app?.cleanup();
});

const TOKEN = 'ghp_e2eKeptThroughABrokenFile';

describe('a settings file that cannot be read', () => {
  it('keeps the file and the stored token until the user changes a preference', async () => {
    // A first start stores a connection: the token goes to the credential store.
    settingsFile = seedSettings(folders, {});
    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(() => !!document.querySelector('.welcome-state'));
    await app.settingsSaveDecided();
    const { value: record } = await app.invoke('load_settings', {});
    record.github = { connected: true, token: TOKEN, username: 'octo' };
    assert.equal((await app.invoke('save_settings', { settings: record })).ok, true);
    await app.quit();
    app = null;

    // A hand edit breaks the file.
    const broken = readFileSync(settingsFile, 'utf8').replace('"fontSize": 14,', '"fontSize": 14,,');
    writeFileSync(settingsFile, broken);
    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(() => !!document.querySelector('.welcome-state'));
    // The banner gives the host's own reason.
    const reason = await app.invoke('load_settings', {});
    assert.equal(reason.ok, false);
    const shown = await app.waitFor(() => document.querySelector('.open-error')?.textContent);
    assert.ok(shown.includes(`Could not read settings, so the defaults are in use: ${reason.error}`), shown);
    await app.settingsSaveDecided();
    assert.equal(readFileSync(settingsFile, 'utf8'), broken, 'the file is left as it was');

    // Mended by hand, the file reads again with the token still stored.
    seedSettings(folders, { github: { connected: true, token: '', username: 'octo' } });
    const reloaded = await app.invoke('load_settings', {});
    assert.equal(reloaded.ok, true);
    assert.equal(reloaded.value.github.token, TOKEN);

    // A preference changed in the drawer is saved again as usual.
    writeFileSync(settingsFile, broken);
    await app.quit();
    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(() => !!document.querySelector('.welcome-state'));
    await app.run(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: ',', ctrlKey: true, bubbles: true })));
    await app.waitFor(() => !!document.querySelector('.settings-drawer'));
    const paper = await app.driver.findElement(
      'xpath',
      "//button[contains(@class,'theme-option')][.//*[normalize-space(text())='Breakers / Light']]",
    );
    await app.click(paper);
    await app.waitFor(() => !!document.querySelector('.app-shell.theme-paper'));
    const deadline = Date.now() + PATIENCE_MS;
    while (readFileSync(settingsFile, 'utf8') === broken && Date.now() < deadline)
      await new Promise((r) => setTimeout(r, 50));
    assert.equal(JSON.parse(readFileSync(settingsFile, 'utf8')).theme, 'paper');

    // The banner names the copy kept of the unreadable file: whole, and private.
    const kept = await app.waitFor(() => {
      const text = document.querySelector('.open-error')?.textContent ?? '';
      return /kept as (\S+\.json)/.exec(text)?.[1];
    });
    assert.match(kept, /\/settings-unreadable-\d+\.json$/);
    assert.equal(readFileSync(kept, 'utf8'), broken);
    assert.equal(statSync(kept).mode & 0o777, 0o600);
  });
});
