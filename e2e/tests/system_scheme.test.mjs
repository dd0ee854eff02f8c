// The "System" colour scheme in the real window: it follows the desktop portal's color-scheme as
// it changes, GTK's own dark preference where the portal states none, and GTK's HighContrast theme.
// The portal is a stand-in on the test's session bus; GTK's settings come from settings.ini.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { pressKeys } from '../lib/x11.mjs';

const DARK = 1;
const LIGHT = 2;
const NO_PREFERENCE = 0;

// Ember's and Paper's editor backgrounds, and the editor component's high-contrast ones.
const EMBER = 'rgb(40, 41, 35)';
const PAPER = 'rgb(251, 247, 241)';
const CONTRAST_DARK = 'rgb(0, 0, 0)';
const CONTRAST_LIGHT = 'rgb(255, 255, 255)';

let xvfb;
let portalProgram;

before(async () => {
  xvfb = await startXvfb();
  const folders = scratchFolders();
  portalProgram = join(folders.tmp, 'appearance-portal');
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gio-2.0'], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('cc', ['-o', portalProgram, join(import.meta.dirname, '../lib/appearance-portal.c'), ...flags]);
});

after(() => xvfb?.stop());

/** Starts the stand-in portal stating `scheme`; resolves once it owns the portal's name. */
function startPortal(scheme) {
  const child = spawn(portalProgram, [String(scheme)], { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  const seen = (text) =>
    new Promise((resolve, reject) => {
      const check = () => (output.includes(text) ? resolve() : null);
      child.stdout.on('data', (chunk) => {
        output += chunk;
        check();
      });
      child.once('exit', (code) => reject(new Error(`the stand-in portal ended with ${code}`)));
      check();
    });
  return seen('ready').then(() => ({
    set: async (next) => {
      const mark = `changed ${next}\n`;
      const count = output.split(mark).length;
      child.stdin.write(`${next}\n`);
      while (output.split(mark).length === count) await new Promise((r) => setTimeout(r, 50));
    },
    stop: () => child.kill(),
  }));
}

/** A start with the System scheme, GTK's settings.ini lines, and a document open. */
async function startWithSystemScheme(gtkSettings = []) {
  const folders = scratchFolders();
  seedSettings(folders, { theme: 'system' });
  if (gtkSettings.length) {
    mkdirSync(join(folders.config, 'gtk-3.0'), { recursive: true });
    writeFileSync(join(folders.config, 'gtk-3.0', 'settings.ini'), ['[Settings]', ...gtkSettings, ''].join('\n'));
  }
  const file = join(folders.work, 'colours.txt');
  writeFileSync(file, 'some text\n');
  const app = await launchApp({ display: xvfb.display, folders, args: [file] });
  await app.waitFor(() => !!document.querySelector('.monaco-editor .view-lines .view-line'), 30000);
  return app;
}

const shown = (app) =>
  app.run(() => ({
    page: [...document.querySelector('.app-shell').classList].filter((c) => c.startsWith('theme-')).join(' '),
    editor: getComputedStyle(document.querySelector('.monaco-editor-background')).backgroundColor,
    label: document.querySelector('.status-theme')?.textContent,
  }));

async function waitForShown(app, expected) {
  const matches = (now) => now.page === expected.page && now.editor === expected.editor && now.label === expected.label;
  const deadline = Date.now() + 20000;
  let now = await shown(app);
  while (!matches(now) && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 100));
    now = await shown(app);
  }
  assert.deepEqual(now, expected);
}

const darkSystem = { page: 'theme-ember theme-system', editor: EMBER, label: 'System Dark' };
const lightSystem = { page: 'theme-paper theme-system', editor: PAPER, label: 'System Light' };

describe('the System scheme', () => {
  it('follows the portal as it changes, and GTK\'s own preference while the portal states none', async () => {
    // GTK prefers dark; the portal, asked first, says light.
    const portal = await startPortal(LIGHT);
    const app = await startWithSystemScheme(['gtk-application-prefer-dark-theme=1']);
    try {
      await waitForShown(app, lightSystem);
      const steps = [
        [DARK, darkSystem],
        [LIGHT, lightSystem],
        // No preference: GTK's own setting again.
        [NO_PREFERENCE, darkSystem],
      ];
      for (const [scheme, expected] of steps) {
        await portal.set(scheme);
        await waitForShown(app, expected);
      }
    } finally {
      await app.quit();
      app.cleanup();
      portal.stop();
    }
  });

  it('is GTK\'s preference where no portal answers; a scheme chosen by name ignores it', async () => {
    const app = await startWithSystemScheme(['gtk-application-prefer-dark-theme=1']);
    try {
      await waitForShown(app, darkSystem);
      pressKeys(xvfb.display, 'ctrl+comma');
      await app.waitFor(() => document.querySelector('.theme-option.active .theme-option-title')?.textContent === 'System', 10000);
      const options = await app.driver.findElements('css selector', '.theme-option');
      await app.click(options[1]);
      await waitForShown(app, { page: 'theme-paper', editor: PAPER, label: 'Paper Light' });
    } finally {
      await app.quit();
      app.cleanup();
    }
  });

  it('turns to high contrast under GTK\'s HighContrast theme', async () => {
    const portal = await startPortal(LIGHT);
    const app = await startWithSystemScheme(['gtk-theme-name=HighContrast']);
    try {
      await waitForShown(app, { page: 'theme-paper theme-system theme-contrast', editor: CONTRAST_LIGHT, label: 'System Light, High Contrast' });
      await portal.set(DARK);
      await waitForShown(app, { page: 'theme-ember theme-system theme-contrast', editor: CONTRAST_DARK, label: 'System Dark, High Contrast' });
    } finally {
      await app.quit();
      app.cleanup();
      portal.stop();
    }
  });
});
