// Typing latency in a 10 MB document with the recovery journal on and off, side by side in one
// run of the real application (under Xvfb, keys from xdotool as a keyboard gives them). Latency is
// from just before a key is sent to the moment the page's editor shows the changed line.
//
//   node bench/journal_typing.mjs <vellix-editor> [keys] [ms between keys]
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, scratchFolders, startXvfb } from '../e2e/lib/harness.mjs';
import { seedSettings } from '../e2e/lib/settings-file.mjs';
import { xdotool } from '../e2e/lib/x11.mjs';

const [binary, keysText] = process.argv.slice(2);
const keys = Math.max(10, Number(keysText ?? 30));
// Slow enough that one key's work is done before the next: the latency of each key is its own.
const spacingMs = Number(process.argv[4] ?? 400);

const xvfb = await startXvfb();
const folders = scratchFolders();
const bigPath = join(folders.work, 'big.txt');
// About 10 MB of code-like lines.
const line = 'const value = compute(alpha, beta, gamma) + 42; // some trailing comment text\n';
writeFileSync(bigPath, line.repeat(Math.ceil(10e6 / line.length)));
seedSettings(folders, { recentFiles: [bigPath] });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { p50: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
};

async function round(app, journalOn) {
  await app.run((on) => localStorage.setItem('vellix:journal', on ? 'on' : 'off'), journalOn);
  await app.run(() => {
    window.__before_reload = true;
    location.reload();
  });
  await app.waitFor(() => !window.__before_reload && document.querySelectorAll('.recent-main').length === 1, 20000);
  await app.run(() => document.querySelector('.recent-main').click());
  await app.waitFor(() => document.querySelector('.monaco-editor .view-lines')?.textContent.includes('compute'), 60000);
  // The cost of one journal write of this document, as the page's thread feels it.
  const writes = [];
  for (let i = 0; i < 3; i += 1)
    writes.push(
      await app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
     const content = 'x'.repeat(${10e6});
     const started = performance.now();
     fetch('/__vellix_upload/recovery_save', { method: 'POST', body: JSON.stringify({ key: 'bench', path: '', name: 'bench', language: 'plaintext' }) + '\\n' + content })
       .then((response) => { if (!response.ok) throw response.status; })
       .then(() => window.__VELLIX_HOST__.invoke('recovery_discard', { key: 'bench' }))
       .then(() => done(performance.now() - started), () => done(-1));`,
        [],
      ),
    );
  const writeMs = stats(writes).p50;
  await app.run(() => document.querySelector('.monaco-editor textarea').focus());
  xdotool(xvfb.display, 'mousemove', '700', '500');
  // Each change of the first line is stamped with the wall clock the test process shares.
  await app.run(() => {
    window.__typed = [];
    const lines = document.querySelector('.monaco-editor .view-lines');
    let last = lines.textContent.length;
    new MutationObserver(() => {
      const length = lines.textContent.length;
      if (length !== last) window.__typed.push(performance.timeOrigin + performance.now());
      last = length;
    }).observe(lines, { childList: true, subtree: true, characterData: true });
  });
  const sent = [];
  for (let i = 0; i < keys; i += 1) {
    sent.push(Date.now());
    xdotool(xvfb.display, 'key', 'x');
    await sleep(spacingMs);
  }
  await app
    .waitFor((n) => window.__typed.length >= n, 20000, keys)
    .catch(async (error) => {
      const seen = await app.run(() => [
        window.__typed.length,
        document.activeElement?.className,
        document.querySelectorAll('.tab').length,
        document.querySelector('.open-error')?.textContent,
      ]);
      throw new Error(`${error.message}; page saw ${JSON.stringify(seen)}`);
    });
  const shown = await app.run(() => window.__typed);
  const latencies = sent.map((at, i) => shown[i] - at);
  // Saved, so that the next round starts from the welcome screen with nothing to recover.
  xdotool(xvfb.display, 'key', 'ctrl+s');
  await app.waitFor(() => !document.querySelector('.tab-dirty'), 30000);
  return { ...stats(latencies), writeMs };
}

let app;
try {
  app = await launchApp({ display: xvfb.display, folders, binary });
  // Off, on, off, on: the machine's load drifts, and each setting gets both halves of the run.
  const first = [await round(app, false), await round(app, true)];
  const second = [await round(app, false), await round(app, true)];
  const merge = (a, b) => ({
    p50: (a.p50 + b.p50) / 2,
    p95: Math.max(a.p95, b.p95),
    max: Math.max(a.max, b.max),
    writeMs: (a.writeMs + b.writeMs) / 2,
  });
  const off = merge(first[0], second[0]);
  const on = merge(first[1], second[1]);
  const show = (name, r) =>
    console.log(
      `${name}  p50 ${r.p50.toFixed(0).padStart(4)} ms  p95 ${r.p95.toFixed(0).padStart(4)} ms  max ${r.max.toFixed(0).padStart(4)} ms`,
    );
  console.log(
    `typing ${keys} keys, one every ${spacingMs} ms, into a ${((line.length * Math.ceil(10e6 / line.length)) / 1e6).toFixed(1)} MB file`,
  );
  show('journal off', off);
  show('journal on ', on);
  console.log(
    `one 10 MB journal write and discard from an idle page: ${on.writeMs.toFixed(0)} ms until both answers are back (the window's thread is not held meanwhile)`,
  );
} finally {
  await app?.quit();
  app?.cleanup();
  xvfb.stop();
}
