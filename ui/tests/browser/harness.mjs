// Launches Debian's Chromium against the built page with the fake host.
import { chromium } from 'playwright-core';
import { dirname, join } from 'node:path';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { serveFolder } from './server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const DIST = process.env.VELLIX_UI_DIST ?? join(here, '..', '..', 'dist');
const FAKE_HOST = join(here, 'fakeHost.js');
const BRIDGE_CONTRACT = JSON.parse(readFileSync(join(here, '..', '..', '..', 'contract', 'bridge.json'), 'utf8'));

export const BASE_SETTINGS = {
  theme: 'ember',
  fontFamily: 'JetBrains Mono',
  fontSize: 14,
  tabSize: 2,
  wordWrap: 'off',
  autosave: false,
  github: { connected: false, token: '', username: '' },
  workspace: { rootPath: null, expandedNodes: [] },
  recentFiles: [],
  recentFolders: [],
};

let server;
let browser;

export async function startBrowser() {
  server = await serveFolder(DIST);
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

export async function stopBrowser() {
  await browser?.close();
  await server?.close();
}

function KEEP_PERFORMANCE_ENTRIES() {
  const entries = [];
  const { mark, measure } = performance;
  const keep = (entry) => (entries.push(entry), entry);
  const drop = (type) => (name) => {
    for (let i = entries.length - 1; i >= 0; i -= 1) {
      if (entries[i].entryType === type && (name === undefined || entries[i].name === name)) entries.splice(i, 1);
    }
  };
  performance.mark = (...args) => keep(mark(...args));
  performance.measure = (...args) => keep(measure(...args));
  performance.getEntries = () => entries.slice();
  performance.getEntriesByName = (name, type) =>
    entries.filter((e) => e.name === name && (type === undefined || e.entryType === type));
  performance.getEntriesByType = (type) => entries.filter((e) => e.entryType === type);
  performance.clearMarks = drop('mark');
  performance.clearMeasures = drop('measure');
}

/**
 * A fresh page, in a browser context of its own, with the fake host seeded from
 * `seed` ({ files, settings }), or with no host at all when `seed` is null.
 * With `clock`, the page's timers run on Playwright's controlled clock from the
 * first script on (page.clock), so a test can pause time and move it on.
 */
export async function openPage(seed = {}, { clock = false, beforeLoad = null } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 760 } });
  if (clock) await context.clock.install();
  const page = await context.newPage();
  // The controlled clock's stand-in for `performance` keeps no marks or measures, yet the
  // editor reads back the ones it takes around each key press: keep them for it.
  if (clock) await page.addInitScript(KEEP_PERFORMANCE_ENTRIES);
  page.on('close', () => void context.close().catch(() => {}));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (request) => {
    if (!request.url().startsWith(server.url)) errors.push(`outside request: ${request.url()}`);
  });
  if (seed !== null) {
    const settings =
      seed.settings === undefined
        ? BASE_SETTINGS
        : seed.settings === null
          ? null
          : { ...BASE_SETTINGS, ...seed.settings };
    await page.addInitScript(
      (s) => {
        window.__FAKE_HOST_SEED__ = s;
      },
      { ...seed, settings },
    );
    await page.addInitScript((contract) => {
      window.__BRIDGE_CONTRACT__ = contract;
    }, BRIDGE_CONTRACT);
    await page.addInitScript({ path: FAKE_HOST });
  }
  // Routes a test sets up for the page's own requests, in place before the first of them.
  if (beforeLoad) await beforeLoad(page);
  await page.goto(server.url);
  page.errors = errors;
  return page;
}

export const fake = (page, fn, arg) => page.evaluate(fn, arg);

/** Monaco draws spaces as U+00A0; this reads the editor's visible lines as text. */
export async function editorText(page) {
  const lines = await page.$$eval('.monaco-editor .view-line', (nodes) =>
    nodes
      .map((node) => ({ top: parseFloat(node.style.top) || 0, text: node.textContent ?? '' }))
      .sort((a, b) => a.top - b.top)
      .map((line) => line.text.replace(/\u00a0/g, ' ')),
  );
  return lines.join('\n');
}

export async function waitForEditor(page) {
  await page.waitForSelector('.monaco-editor .view-lines');
}

/** Opens `path` as the user does from the menu: the open dialog answers with it. */
export async function openFromMenu(page, path) {
  await fake(
    page,
    (p) => {
      window.__FAKE_HOST__.openDialogAnswers.push(p);
      window.__FAKE_HOST__.emit('native-menu-command', 'native.open-file');
    },
    path,
  );
  await page.waitForSelector(`.tab.active[title="${path}"]`);
  await waitForEditor(page);
}

/**
 * Polls until `check` gives a truthy value. The limit only ends a test that has already
 * failed: it is far above what a busy two-core machine needs.
 */
export async function pollUntil(check, { timeout = 20000, interval = 25 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`condition not met in time: ${check.toString()}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

/**
 * Lets the page finish the work it has queued: React renders, effects and store
 * subscribers run in posted-message tasks, and each round trip here queues behind
 * them. With the page's clock paused React's scheduler never runs out of time and
 * needs at most a couple of such tasks.
 */
export async function settle(page) {
  await page.evaluate(async () => {
    for (let i = 0; i < 5; i += 1) {
      await new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
      });
    }
  });
}

/** Stops the page's clock (opened with `clock: true`); time then moves only by page.clock.runFor. */
export async function pauseClock(page) {
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
}
