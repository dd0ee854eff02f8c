// Where large-file mode should start: documents of 0.5 to 8 MB (JavaScript and plain text), each
// shown with every feature and in large-file mode, in the real window under Xvfb with keys as real
// X events. Per case: opening (read_text_file, the model, the text drawn), the web process's CPU
// spent after that until it is idle (language workers, tokenizing), and key-to-text latency.
//   node sweep.mjs [keys per case]      (from e2e/, like measure.mjs)
//   SWEEP_SIZES (MB, comma-separated; default 0.5,1,2,4,8), SWEEP_KINDS (default javascript,text)
// The two modes' options are the editor's own: read from the window's editor while it shows a
// small file and while it shows a large one, then given to a second editor laid over the first,
// so both modes can be measured at every size.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, scratchFolders, startXvfb } from '../../e2e/lib/harness.mjs';
import { seedSettings } from '../../e2e/lib/settings-file.mjs';
import { armTopLine, cpuSeconds, javascript, prose, settle, webProcess } from './fixtures.mjs';

const keysPerCase = Number(process.argv[2] ?? 20);
const sizes = (process.env.SWEEP_SIZES ?? '0.5,1,2,4,8').split(',').map(Number);
const kindNames = (process.env.SWEEP_KINDS ?? 'javascript,text').split(',');
// A key not drawn by then ends its case: the mode is unusable at that size.
const KEY_LIMIT_MS = 30000;
const log = (text) => process.stderr.write(`sweep: ${text}\n`);
const now = () => performance.timeOrigin + performance.now();
const quantile = (values, q) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];

const { display, stop } = await startXvfb();
const folders = scratchFolders();
const kinds = {
  javascript: { make: javascript, ext: 'js', full: 'javascript', large: 'vellix-large-javascript' },
  text: { make: prose, ext: 'txt', full: 'plaintext', large: 'plaintext' },
};
const paths = {};
for (const [kind, { make, ext }] of Object.entries(kinds)) {
  for (const size of sizes) {
    paths[`${kind}-${size}`] = join(folders.work, `sweep-${size}MB.${ext}`);
    writeFileSync(paths[`${kind}-${size}`], make(Math.round(size * 1_000_000)));
  }
}
writeFileSync(join(folders.work, 'probe-small.js'), javascript(10 * 1024));
writeFileSync(join(folders.work, 'probe-large.js'), javascript(2_300_000));
seedSettings(folders, { workspace: { rootPath: folders.work, expandedNodes: [folders.work] } });
const app = await launchApp({ display, folders });
await app.driver.setTimeouts(undefined, undefined, 600000);
app.driver.options.connectionRetryTimeout = 600000;
const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } });

const welcome = () =>
  app.waitFor(
    () => !document.querySelector('.tab') && document.querySelectorAll('.workspace-tree .file-node').length > 0,
    60000,
  );

// The window's editor options while it shows `name`.
async function optionsShowing(name) {
  await app.run((n) => {
    [...document.querySelectorAll('.workspace-tree .file-node')]
      .find((r) => r.querySelector('.tree-name').textContent === n)
      .click();
  }, name);
  await app.waitFor(
    (n) =>
      document.querySelector('.tab.active .tab-label')?.textContent === n &&
      !!document.querySelector('.monaco-editor .view-line'),
    60000,
    name,
  );
  const options = await app.run(() =>
    JSON.parse(JSON.stringify(window.__VELLIX_MONACO__.editor.getEditors()[0].getRawOptions())),
  );
  const large = await app.run(() => !!document.querySelector('.status-large-file'));
  const rect = await app.run(() =>
    JSON.parse(JSON.stringify(document.querySelector('.monaco-editor').getBoundingClientRect())),
  );
  await app.run(() => {
    for (const close of document.querySelectorAll('.tab-close')) close.click();
  });
  await welcome();
  return { options, large, rect };
}

const results = [];
try {
  await welcome();
  const web = webProcess(app);
  const full = await optionsShowing('probe-small.js');
  const large = await optionsShowing('probe-large.js');
  if (full.large || !large.large) throw new Error('the probes did not show the two modes');
  // A second editor over the window's, the same size, for the measured documents.
  await app.run(
    (options, under) => {
      const monaco = window.__VELLIX_MONACO__;
      const host = document.createElement('div');
      host.id = 'sweep-editor';
      Object.assign(host.style, {
        position: 'fixed',
        left: `${under.left}px`,
        top: `${under.top}px`,
        width: `${under.width}px`,
        height: `${under.height}px`,
        zIndex: 1000,
      });
      document.body.append(host);
      window.__sweep = monaco.editor.create(host, { ...options, model: null });
    },
    full.options,
    full.rect,
  );

  for (const [kind, languages] of Object.entries(kinds).filter(([name]) => kindNames.includes(name))) {
    for (const size of sizes) {
      for (const mode of ['full', 'large']) {
        const options = mode === 'full' ? full.options : large.options;
        const language = languages[mode];
        await settle(web);
        const open = await app.driver.executeAsyncScript(
          `const [path, language, options] = arguments; const done = arguments[arguments.length - 1];
           (async () => {
             const monaco = window.__VELLIX_MONACO__;
             const editor = window.__sweep;
             editor.updateOptions(options);
             const lines = document.querySelector('#sweep-editor');
             const started = performance.now();
             const text = await window.__VELLIX_HOST__.invoke('read_text_file', { path });
             const first = text.slice(0, text.indexOf('\\n'));
             const model = monaco.editor.createModel(text, language);
             const shown = new Promise((resolve) => {
               const check = () => [...lines.querySelectorAll('.view-line')].some((l) => l.textContent.replace(/\\u00a0/g, ' ').startsWith(first.slice(0, 40)));
               const observer = new MutationObserver(() => {
                 if (check()) { observer.disconnect(); requestAnimationFrame(() => resolve(performance.now() - started)); }
               });
               observer.observe(lines, { subtree: true, childList: true, characterData: true });
             });
             editor.setModel(model);
             return await shown;
           })().then(done, (e) => done(-1));`,
          [paths[`${kind}-${size}`], language, options],
        );
        const cpuBefore = cpuSeconds(web);
        const busyMs = await settle(web, 180000);
        const busyCpu = cpuSeconds(web) - cpuBefore;
        // Keys at the top of the document, one at a time, each timed to its letter drawn.
        await app.run(() => {
          window.__sweep.focus();
          window.__sweep.setPosition({ lineNumber: 1, column: 1 });
        });
        xdotool('mousemove', '700', '500');
        const letters = 'qwertyuiopasdfghjklzxcvbnm';
        let typed = '';
        const latencies = [];
        for (let i = 0; i < keysPerCase; i++) {
          typed += letters[i % letters.length];
          await armTopLine(app, typed, '#sweep-editor .view-lines');
          const pressed = now();
          xdotool('key', letters[i % letters.length]);
          const shown = await app.waitFor(() => window.__shownAt, KEY_LIMIT_MS).catch(() => 0);
          if (!shown) {
            latencies.push(Infinity);
            break;
          }
          latencies.push(shown - pressed);
        }
        await app.run(() => {
          const model = window.__sweep.getModel();
          window.__sweep.setModel(null);
          model.dispose();
        });
        const row = {
          kind,
          size,
          mode,
          open,
          busyMs,
          busyCpu,
          median: quantile(latencies, 0.5),
          p95: quantile(latencies, 0.95),
        };
        results.push(row);
        log(JSON.stringify(row));
      }
    }
  }
} finally {
  await app.quit();
  app.cleanup();
  stop();
}

const f = (value) => (Number.isFinite(value) ? value.toFixed(0) : `>${KEY_LIMIT_MS}`).padStart(6);
console.log(
  `large-file threshold sweep: ${keysPerCase} keys per case; times in ms; "busy" is the web process's CPU after the text showed, until idle`,
);
console.log('  kind        size  mode    open   busy(cpu ms)  key median  key p95');
for (const r of results) {
  console.log(
    `  ${r.kind.padEnd(10)} ${String(r.size).padStart(4)}MB ${r.mode.padEnd(5)} ${f(r.open)}   ${f(r.busyCpu * 1000)}        ${f(r.median)}     ${f(r.p95)}`,
  );
}
writeFileSync(process.env.VELLIX_BENCH_REPORT ?? '/dev/null', JSON.stringify(results, null, 2));
