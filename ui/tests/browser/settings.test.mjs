import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { fake, openPage, pauseClock, pollUntil, settle, startBrowser, stopBrowser } from './harness.mjs';

// A stand-in for the GitHub REST API on 127.0.0.1: each test sets the answer
// and reads the requests it received.
const api = { answer: { status: 200, body: '{"login":"octo"}' }, requests: [] };
let apiServer;
let apiBase;

before(async () => {
  await startBrowser();
  apiServer = createServer((req, res) => {
    const cors = {
      'access-control-allow-origin': '*',
      'access-control-allow-headers': 'Accept, Authorization, X-GitHub-Api-Version',
      'access-control-allow-methods': 'GET',
    };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors).end();
      return;
    }
    api.requests.push({ method: req.method, url: req.url, headers: req.headers });
    res.writeHead(api.answer.status, { ...cors, 'content-type': 'application/json' }).end(api.answer.body);
  });
  await new Promise((resolve) => apiServer.listen(0, '127.0.0.1', resolve));
  apiBase = `http://127.0.0.1:${apiServer.address().port}`;
});

after(async () => {
  await stopBrowser();
  await new Promise((resolve) => apiServer.close(resolve));
});

const savedSettings = (page) =>
  fake(page, () => window.__FAKE_HOST__.calls.filter((c) => c.command === 'save_settings').map((c) => c.args.settings));
const lastSaved = async (page) => (await savedSettings(page)).at(-1);
/** The page saves the settings it loaded 200 ms after loading them; a count of saves starts after that one. */
const loadedSettingsSaved = (page) =>
  pollUntil(() => page.evaluate(() => performance.getEntriesByName('vellix:settings-saved').length > 0));

/** Runs the page's clock well past the 200 ms save delay, then lets it go on as before. */
async function pastSaveDelay(page) {
  await pauseClock(page);
  await settle(page);
  await page.clock.runFor(1000);
  await settle(page);
  await page.clock.resume();
}
/** Page errors other than the requests to the API stand-in, which are expected. */
const pageErrors = (page) => page.errors.filter((e) => !e.startsWith(`outside request: ${apiBase}/`));

async function openDrawer(page) {
  await fake(page, () => window.__FAKE_HOST__.emit('native-menu-settings', null));
  await page.waitForSelector('.settings-drawer');
}

describe('settings drawer', () => {
  it('shows the header and schemes; a scheme click recolours the page and is saved 200 ms later', async () => {
    const page = await openPage({});
    await page.waitForSelector('.welcome-state');
    await openDrawer(page);
    assert.equal(await page.locator('.settings-header h2').textContent(), 'Preferences: Color Scheme');
    assert.equal(await page.locator('.settings-subtitle').textContent(), 'Select a color scheme');
    const options = await page.$$eval('.theme-option', (buttons) =>
      buttons.map((b) => [
        b.className,
        b.querySelector('.theme-option-title').textContent,
        b.querySelector('.settings-description').textContent,
      ]),
    );
    assert.deepEqual(options, [
      ['theme-option active', 'Ember Dark', 'Warm dark scheme for focused editing'],
      ['theme-option', 'Breakers / Light', 'Soft light scheme for bright rooms'],
      ['theme-option', 'System', 'Light or dark as the desktop prefers'],
    ]);
    assert.equal(await page.locator('.theme-option .scheme-preview-paper > span').count(), 4);

    await loadedSettingsSaved(page);
    const saves = (await savedSettings(page)).length;
    await page.click('.theme-option:has-text("Breakers / Light")');
    await page.waitForSelector('.app-shell.theme-paper');
    assert.equal(await page.locator('.status-theme').textContent(), 'Paper Light');
    assert.match(await page.getAttribute('.theme-option:has-text("Breakers")', 'class'), /\bactive\b/);
    await pollUntil(async () => (await savedSettings(page)).length > saves);
    assert.equal((await lastSaved(page)).theme, 'paper');

    // A click inside keeps it open; the backdrop, "Esc" and the Escape key close it.
    await page.click('.settings-grid');
    assert.equal(await page.locator('.settings-drawer').count(), 1);
    await page.mouse.click(5, 5);
    await page.waitForSelector('.settings-drawer', { state: 'detached' });
    await openDrawer(page);
    await page.click('.settings-header .settings-close:has-text("Esc")');
    await page.waitForSelector('.settings-drawer', { state: 'detached' });
    await openDrawer(page);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.settings-drawer', { state: 'detached' });
    assert.deepEqual(pageErrors(page), []);
    await page.close();
  });

  it('System follows the desktop\'s light or dark and its contrast while the page runs, and is saved as "system"', async () => {
    const page = await openPage({});
    await page.emulateMedia({ colorScheme: 'light', contrast: 'no-preference' });
    await page.waitForSelector('.welcome-state');
    await openDrawer(page);
    await loadedSettingsSaved(page);
    const saves = (await savedSettings(page)).length;
    await page.click('.theme-option:has-text("System")');
    const shown = () =>
      page.$eval('.app-shell', (shell) => [...shell.classList].filter((c) => c.startsWith('theme-')).join(' '));
    const steps = [
      [{ colorScheme: 'light' }, 'theme-paper theme-system', 'System Light'],
      [{ colorScheme: 'dark' }, 'theme-ember theme-system', 'System Dark'],
      [{ contrast: 'more' }, 'theme-ember theme-system theme-contrast', 'System Dark, High Contrast'],
      [{ colorScheme: 'light' }, 'theme-paper theme-system theme-contrast', 'System Light, High Contrast'],
      [{ contrast: 'no-preference' }, 'theme-paper theme-system', 'System Light'],
    ];
    for (const [media, classes, label] of steps) {
      await page.emulateMedia(media);
      await pollUntil(async () => (await shown()) === classes);
      assert.equal(await page.locator('.status-theme').textContent(), label);
    }
    assert.match(await page.getAttribute('.theme-option:has-text("System")', 'class'), /\bactive\b/);
    await pollUntil(async () => (await savedSettings(page)).length > saves);
    assert.equal((await lastSaved(page)).theme, 'system');
    assert.deepEqual(pageErrors(page), []);
    await page.close();
  });

  it('keeps only the latest mark of a settings save, however many saves a session makes', async () => {
    const page = await openPage({});
    await page.waitForSelector('.welcome-state');
    await openDrawer(page);
    await loadedSettingsSaved(page);
    for (const scheme of ['Breakers / Light', 'Ember Dark', 'Breakers / Light']) {
      const saves = (await savedSettings(page)).length;
      await page.click(`.theme-option:has-text("${scheme}")`);
      await pollUntil(async () => (await savedSettings(page)).length > saves);
    }
    await pollUntil(() => page.evaluate(() => performance.getEntriesByName('vellix:settings-saved').length > 0));
    assert.equal(await page.evaluate(() => performance.getEntriesByName('vellix:settings-saved').length), 1);
    assert.deepEqual(pageErrors(page), []);
    await page.close();
  });
  it('keeps a font family outside the list, shows sizes beyond the sliders, and writes each control', async () => {
    const page = await openPage({ settings: { fontFamily: 'Iosevka', fontSize: 30, theme: 'solar' } }, { clock: true });
    await page.waitForSelector('.welcome-state');
    await openDrawer(page);
    assert.equal(await page.locator('.theme-option.active').count(), 0, 'an unknown scheme marks no option');
    const fontSelect = page.locator('.settings-field:has-text("Font Face") select');
    assert.equal(await fontSelect.inputValue(), 'Iosevka');
    const fontOptions = await fontSelect.locator('option').allTextContents();
    assert.deepEqual(fontOptions.slice(0, 3), ['Iosevka', 'JetBrains Mono', 'SF Mono']);
    assert.equal(fontOptions.length, 11);

    const sizeField = page.locator('.settings-field:has-text("Font Size")');
    assert.equal(await sizeField.locator('.settings-label').textContent(), 'Font Size: 30');
    assert.equal(await sizeField.locator('input').inputValue(), '24');
    // Nothing was written back for showing it.
    await pastSaveDelay(page);
    assert.equal((await lastSaved(page)).fontSize, 30);

    await sizeField.locator('input').fill('13');
    await page.locator('.settings-field:has-text("Tab Size") input').fill('8');
    await page.locator('.settings-field:has-text("Word Wrap") select').selectOption('on');
    await fontSelect.selectOption('Fira Code');
    const fallbackSelect = page.locator('.settings-field:has-text("Fallback encoding") select');
    assert.equal(await fallbackSelect.inputValue(), '');
    assert.equal(await fallbackSelect.locator('option').first().textContent(), 'Windows-1252 (default)');
    await fallbackSelect.selectOption('windows-1251');
    assert.equal(await sizeField.locator('.settings-label').textContent(), 'Font Size: 13');
    assert.equal(await page.locator('.status-indent').textContent(), 'Spaces: 8');

    // The autosave card is one label: a click on its text toggles the box.
    await page.click('.autosave-card strong');
    assert.equal(await page.locator('.autosave-control').textContent(), 'On');
    assert.equal(await page.locator('.status-save-mode').textContent(), 'Autosave on');

    const saved = await pollUntil(async () => {
      const s = await lastSaved(page);
      return s?.autosave ? s : null;
    });
    assert.deepEqual(
      {
        fontFamily: saved.fontFamily,
        fontSize: saved.fontSize,
        tabSize: saved.tabSize,
        wordWrap: saved.wordWrap,
        theme: saved.theme,
        fallbackEncoding: saved.fallbackEncoding,
      },
      {
        fontFamily: 'Fira Code',
        fontSize: 13,
        tabSize: 8,
        wordWrap: 'on',
        theme: 'solar',
        fallbackEncoding: 'windows-1251',
      },
    );
    await page.close();
  });
});

describe('GitHub connection', () => {
  async function connectPage(settings = {}) {
    const page = await openPage({ settings }, { clock: true });
    await page.waitForSelector('.welcome-state');
    await page.evaluate((base) => localStorage.setItem('vellix.githubApiBase', base), apiBase);
    await openDrawer(page);
    return page;
  }
  const status = (page) => page.locator('.github-message').textContent();

  it('connects with a trimmed token, sending exactly the API headers, and never shows the token', async () => {
    api.requests = [];
    api.answer = { status: 200, body: '{"login":"octo","id":1}' };
    const page = await connectPage();
    assert.equal(
      await page.locator('.github-status').textContent(),
      'Connect with a personal access token to prepare GitHub-powered workflows.',
    );
    const field = page.locator('.github-token-field input');
    assert.equal(await field.getAttribute('type'), 'password');
    assert.match(await field.getAttribute('placeholder'), /^github_pat_.*\.\.\.$/);
    await field.fill('  ghp_secret123  ');
    await page.click('.github-actions button:text-is("Connect GitHub")');
    await pollUntil(async () => (await status(page)) === 'Connected as octo.');

    assert.equal(api.requests.length, 1);
    const [request] = api.requests;
    assert.equal(request.method, 'GET');
    assert.equal(request.url, '/user');
    assert.equal(request.headers.accept, 'application/vnd.github+json');
    assert.equal(request.headers.authorization, 'Bearer ghp_secret123');
    assert.equal(request.headers['x-github-api-version'], '2022-11-28');

    assert.equal(await page.locator('.github-status').textContent(), 'Connected as octo');
    assert.equal(await field.inputValue(), '');
    assert.equal(await field.getAttribute('placeholder'), 'Connected token saved locally');
    assert.deepEqual(await page.locator('.github-actions button').allTextContents(), [
      'Reconnect GitHub',
      'Disconnect',
    ]);
    assert.doesNotMatch(await page.content(), /ghp_secret123/);
    const saved = await pollUntil(async () => {
      const s = await lastSaved(page);
      return s?.github.connected ? s : null;
    });
    assert.deepEqual(saved.github, { connected: true, token: 'ghp_secret123', username: 'octo' });

    // Reconnect with an empty field checks the stored token again; a body without login is "github-user".
    api.answer = { status: 200, body: '{}' };
    await page.click('.github-actions button:text-is("Reconnect GitHub")');
    await pollUntil(async () => (await status(page)) === 'Connected as github-user.');
    assert.equal(api.requests.at(-1).headers.authorization, 'Bearer ghp_secret123');

    await page.click('.github-actions button:text-is("Disconnect")');
    assert.equal(await status(page), 'Disconnected from GitHub.');
    assert.equal(api.requests.length, 2, 'disconnect sends nothing');
    await pollUntil(async () => (await lastSaved(page))?.github.token === '');
    assert.deepEqual(pageErrors(page), []);
    await page.close();
  });

  it('reports each failure and keeps the earlier connection', async () => {
    const earlier = { connected: true, token: 'ghp_old', username: 'octo' };
    const page = await connectPage({ github: earlier });
    const cases = [
      { answer: { status: 401, body: '{"message":"Bad credentials"}' }, message: /^Token is invalid or expired\.$/ },
      { answer: { status: 403, body: '{}' }, message: /^GitHub returned 403\.$/ },
      { answer: { status: 200, body: 'this is not json' }, message: /JSON|Unexpected token/ },
    ];
    for (const { answer, message } of cases) {
      api.answer = answer;
      await page.locator('.github-token-field input').fill('ghp_new');
      await page.click('.github-actions button:text-is("Reconnect GitHub")');
      await pollUntil(async () => {
        const text = await status(page);
        return text !== 'Connecting to GitHub...' && message.test(text);
      });
      assert.doesNotMatch(await status(page), /ghp_/);
      assert.equal(await page.locator('.github-status').textContent(), 'Connected as octo');
    }
    await pastSaveDelay(page);
    assert.deepEqual((await lastSaved(page)).github, earlier);

    await page.locator('.github-token-field input').fill('');
    await page.evaluate(() => localStorage.removeItem('vellix.githubApiBase'));
    await page.click('.github-actions button:text-is("Disconnect")');
    await page.click('.github-actions button:text-is("Connect GitHub")');
    assert.equal(await status(page), 'Paste a GitHub personal access token first.');
    await page.close();
  });
});

describe('settings that cannot be read', () => {
  it('start with the defaults, say why, and replace nothing until the user changes a preference', async () => {
    const page = await openPage(
      { files: { '/w/a.txt': 'a' }, settingsError: 'trailing comma at line 17 column 1' },
      { clock: true },
    );
    await page.waitForSelector('.welcome-state');
    assert.equal(
      await page.locator('.open-error').textContent(),
      'Could not read settings, so the defaults are in use: trailing comma at line 17 column 1',
    );
    // Opening a file changes only the remembered recent list.
    await fake(page, () => {
      window.__FAKE_HOST__.openDialogAnswers.push('/w/a.txt');
      window.__FAKE_HOST__.emit('native-menu-command', 'native.open-file');
    });
    await page.waitForSelector('.tab.active');
    await pastSaveDelay(page);
    assert.deepEqual(await savedSettings(page), []);

    await openDrawer(page);
    await page.locator('.settings-field:has-text("Tab Size") input').fill('4');
    await pollUntil(async () => (await savedSettings(page)).length === 1);
    const saved = await lastSaved(page);
    assert.equal(saved.tabSize, 4);
    assert.deepEqual(saved.recentFiles, ['/w/a.txt']);
    await page.close();
  });
});
