// Launches Debian's Chromium against the built page with the fake host.
import { chromium } from 'playwright-core';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveFolder } from './server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const DIST = process.env.VELLIX_UI_DIST ?? join(here, '..', '..', 'dist');
const FAKE_HOST = join(here, 'fakeHost.js');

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

/**
 * A fresh page, in a browser context of its own, with the fake host seeded from
 * `seed` ({ files, settings }), or with no host at all when `seed` is null.
 * With `clock`, the page's timers run on Playwright's controlled clock from the
 * first script on (page.clock), so a test can pause time and move it on.
 */
export async function openPage(seed = {}, { clock = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 760 } });
  if (clock) await context.clock.install();
  const page = await context.newPage();
  page.on('close', () => void context.close().catch(() => {}));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (request) => {
    if (!request.url().startsWith(server.url)) errors.push(`outside request: ${request.url()}`);
  });
  if (seed !== null) {
    const settings = seed.settings === undefined ? BASE_SETTINGS : seed.settings === null ? null : { ...BASE_SETTINGS, ...seed.settings };
    await page.addInitScript((s) => {
      window.__FAKE_HOST_SEED__ = s;
    }, { ...seed, settings });
    await page.addInitScript({ path: FAKE_HOST });
  }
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
  await page.waitForSelector('.monaco-editor .view-lines', { timeout: 20000 });
}

export async function pollUntil(check, { timeout = 5000, interval = 25 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}
