// The "System" colour scheme in the real window: it follows the desktop portal's color-scheme as
// it changes, GTK's own dark preference where the portal states none, and GTK's theme (dark, or
// HighContrast) as the desktop changes it. The portal is a stand-in on the test's session bus; GTK's
// settings come from settings.ini, or live from a stand-in XSETTINGS manager on the display.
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
let xsettingsProgram;

before(async () => {
  xvfb = await startXvfb();
  const folders = scratchFolders();
  portalProgram = join(folders.tmp, 'appearance-portal');
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gio-2.0'], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('cc', ['-o', portalProgram, join(import.meta.dirname, '../lib/appearance-portal.c'), ...flags]);
  xsettingsProgram = join(folders.tmp, 'xsettings-manager');
  execFileSync('cc', ['-o', xsettingsProgram, join(import.meta.dirname, '../lib/xsettings-manager.c'), '-lX11']);
});

after(() => xvfb?.stop());

/** Starts the stand-in portal stating `scheme`; resolves once it owns the portal's name. */
function startPortal(scheme) {
  return startStandIn(portalProgram, [String(scheme)], (next) => `changed ${next}\n`);
}

/** Starts the stand-in XSETTINGS manager with GTK settings `pairs` ("Net/ThemeName=Adwaita"). */
function startXSettings(pairs) {
  return startStandIn(xsettingsProgram, pairs, () => 'changed\n');
}

/** A stand-in that prints "ready", takes a change per line and says when it has made it. */
function startStandIn(program, args, changedMark) {
  const child = spawn(program, args, {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: { ...process.env, DISPLAY: xvfb.display },
  });
  let output = '';
  const seen = (text) =>
    new Promise((resolve, reject) => {
      const check = () => (output.includes(text) ? resolve() : null);
      child.stdout.on('data', (chunk) => {
        output += chunk;
        check();
      });
      child.once('exit', (code) => reject(new Error(`${program} ended with ${code}`)));
      check();
    });
  return seen('ready').then(() => ({
    set: async (next) => {
      const mark = changedMark(next);
      const count = output.split(mark).length;
      child.stdin.write(`${next}\n`);
      while (output.split(mark).length === count) await new Promise((r) => setTimeout(r, 50));
    },
    // Resolves once it has ended, so that the next one finds the selection free.
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        child.once('exit', resolve);
        child.kill();
      }),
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
  it("follows the portal as it changes, and GTK's own preference while the portal states none", async () => {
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
      await portal.stop();
    }
  });

  it("is GTK's preference where no portal answers; a scheme chosen by name ignores it", async () => {
    const app = await startWithSystemScheme(['gtk-application-prefer-dark-theme=1']);
    try {
      await waitForShown(app, darkSystem);
      pressKeys(xvfb.display, 'ctrl+comma');
      await app.waitFor(
        () => document.querySelector('.theme-option.active .theme-option-title')?.textContent === 'System',
        10000,
      );
      const options = await app.driver.findElements('css selector', '.theme-option');
      await app.click(options[1]);
      await waitForShown(app, { page: 'theme-paper', editor: PAPER, label: 'Paper Light' });
    } finally {
      await app.quit();
      app.cleanup();
    }
  });

  it("turns to high contrast under GTK's HighContrast theme", async () => {
    const portal = await startPortal(LIGHT);
    const app = await startWithSystemScheme(['gtk-theme-name=HighContrast']);
    try {
      await waitForShown(app, {
        page: 'theme-paper theme-system theme-contrast',
        editor: CONTRAST_LIGHT,
        label: 'System Light, High Contrast',
      });
      await portal.set(DARK);
      await waitForShown(app, {
        page: 'theme-ember theme-system theme-contrast',
        editor: CONTRAST_DARK,
        label: 'System Dark, High Contrast',
      });
    } finally {
      await app.quit();
      app.cleanup();
      await portal.stop();
    }
  });

  it("changes as the desktop changes GTK's theme: dark, high contrast, and back", async () => {
    const xsettings = await startXSettings(['Net/ThemeName=Adwaita']);
    const app = await startWithSystemScheme();
    try {
      await waitForShown(app, lightSystem);
      const steps = [
        ['Net/ThemeName=Adwaita-dark', darkSystem],
        [
          'Net/ThemeName=HighContrast',
          {
            page: 'theme-paper theme-system theme-contrast',
            editor: CONTRAST_LIGHT,
            label: 'System Light, High Contrast',
          },
        ],
        ['Net/ThemeName=Adwaita', lightSystem],
      ];
      for (const [setting, expected] of steps) {
        await xsettings.set(setting);
        await waitForShown(app, expected);
      }
    } finally {
      await app.quit();
      app.cleanup();
      await xsettings.stop();
    }
  });

  it("draws the interface in GTK's font, and the editor in its own", async () => {
    const xsettings = await startXSettings(['Gtk/FontName=DejaVu Serif 11']);
    const app = await startWithSystemScheme();
    try {
      await waitForShown(app, lightSystem);
      // Widths of one text in the interface's face, and in faces named outright.
      const widths = await app.run(() => {
        const measure = (parent, family) => {
          const span = document.createElement('span');
          span.style.cssText = `position: absolute; font-size: 20px; white-space: pre; ${family ? `font-family: ${family};` : ''}`;
          span.textContent = 'iiiiiiiiiiWWWWWWWWWW';
          parent.appendChild(span);
          const width = span.getBoundingClientRect().width;
          span.remove();
          return width;
        };
        const shell = document.querySelector('.app-shell');
        return {
          shown: measure(shell, ''),
          serif: measure(shell, '"DejaVu Serif"'),
          sans: measure(shell, '"DejaVu Sans"'),
        };
      });
      assert.notEqual(widths.serif, widths.sans, 'the faces measure apart');
      assert.equal(widths.shown, widths.serif);
      assert.match(
        await app.run(() => getComputedStyle(document.querySelector('.monaco-editor .view-line')).fontFamily),
        /^"JetBrains Mono"/,
      );
    } finally {
      await app.quit();
      app.cleanup();
      await xsettings.stop();
    }
  });
});
