// A soak in the real window under Xvfb: for a set time, cycle through big (~9-10 MB) and small
// files, each opened from the workspace tree, typed into, saved with Ctrl+S and closed with
// Ctrl+W (keys as real X events), while the web process's RSS, PSS and CPU are sampled to a CSV;
// sampling goes on after the work ends, with every tab closed, to show whether the CPU settles.
//   node soak.mjs <csv-path>     (from e2e/, like measure.mjs)
//   SOAK_MINUTES (default 30) of work, SOAK_IDLE_SECONDS (default 60) after it,
//   SOAK_SAMPLE_SECONDS (default 5) between samples.
// Prints the trend of the web process's RSS over the second half of the work (least squares,
// MiB per minute) and its CPU once idle.
import { execFileSync } from 'node:child_process';
import { appendFileSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, scratchFolders, startXvfb } from '../../e2e/lib/harness.mjs';
import { seedSettings } from '../../e2e/lib/settings-file.mjs';
import { cpuSeconds, html, javascript, prose, pssMiB, rssMiB, sleep, webProcess } from './fixtures.mjs';

const csvPath = process.argv[2] ?? 'soak.csv';
const workMinutes = Number(process.env.SOAK_MINUTES ?? 30);
const idleSeconds = Number(process.env.SOAK_IDLE_SECONDS ?? 60);
const sampleSeconds = Number(process.env.SOAK_SAMPLE_SECONDS ?? 5);
const STEP_MS = 180000; // a step that takes longer than this counts as failed
const log = (text) => process.stderr.write(`soak: ${text}\n`);

const { display, stop } = await startXvfb();
const folders = scratchFolders();
const files = {
  'big.js': javascript(9_900_000),
  'small.js': javascript(12 * 1024),
  'big.txt': prose(9_400_000),
  'small.txt': prose(6 * 1024),
  'big.html': html(9_100_000),
  'small.md': prose(3 * 1024).replace(/^/gm, '- '),
};
for (const [name, text] of Object.entries(files)) writeFileSync(join(folders.work, name), text);
seedSettings(folders, { workspace: { rootPath: folders.work, expandedNodes: [folders.work] } });
const app = await launchApp({ display, folders });
await app.driver.setTimeouts(undefined, undefined, 600000);
app.driver.options.connectionRetryTimeout = 600000;
const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } });
const editorPid = app.descendants().find((pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0].endsWith('vellix-editor');
  } catch {
    return false;
  }
});

const welcome = (timeoutMs = STEP_MS) =>
  app.waitFor(
    () => !document.querySelector('.tab') && document.querySelectorAll('.workspace-tree .file-node').length > 0,
    timeoutMs,
  );

// Samples, every few seconds, whatever the work loop is doing.
const started = Date.now();
let phase = 'work';
let cycles = 0;
let failures = 0;
const samples = [];
writeFileSync(csvPath, 'seconds,phase,web_rss_mib,web_pss_mib,web_cpu_percent,host_rss_mib,cycles,failures\n');
await welcome();
const web = webProcess(app);
let lastCpu = cpuSeconds(web);
let lastAt = Date.now();
const sample = () => {
  try {
    const at = Date.now();
    const cpu = cpuSeconds(web);
    const row = {
      seconds: (at - started) / 1000,
      phase,
      rss: rssMiB(web),
      pss: pssMiB(web),
      cpu: ((cpu - lastCpu) / ((at - lastAt) / 1000)) * 100,
      host: editorPid ? rssMiB(editorPid) : 0,
    };
    lastCpu = cpu;
    lastAt = at;
    samples.push(row);
    appendFileSync(
      csvPath,
      `${row.seconds.toFixed(1)},${phase},${row.rss.toFixed(1)},${row.pss.toFixed(1)},${row.cpu.toFixed(1)},${row.host.toFixed(1)},${cycles},${failures}\n`,
    );
  } catch (error) {
    log(`sample failed: ${error.message}`);
  }
};
sample();
const sampler = setInterval(sample, sampleSeconds * 1000);

// One cycle on one file: open it from the tree, type at its top, save, close.
async function cycle(name) {
  await app.run((n) => {
    [...document.querySelectorAll('.workspace-tree .file-node')]
      .find((r) => r.querySelector('.tree-name').textContent === n)
      .click();
  }, name);
  await app.waitFor(
    (n) =>
      document.querySelector('.tab.active .tab-label')?.textContent === n &&
      !!document.querySelector('.monaco-editor .view-lines .view-line'),
    STEP_MS,
    name,
  );
  await app.run(() => document.querySelector('.monaco-editor textarea').focus());
  xdotool('mousemove', '700', '500');
  xdotool('key', '--clearmodifiers', 'ctrl+Home');
  const words = `soak${cycles} `;
  xdotool('type', '--delay', '60', words);
  // Read from the model's first line only: copying a 10 MB text to check would distort the curve.
  await app.waitFor(
    (w) =>
      window.__VELLIX_MONACO__.editor.getEditors()[0]?.getModel()?.getLineContent(1).startsWith(w) &&
      !!document.querySelector('.tab-dirty'),
    STEP_MS,
    words,
  );
  xdotool('key', '--clearmodifiers', 'ctrl+s');
  await app.waitFor(() => !document.querySelector('.tab-dirty'), STEP_MS);
  xdotool('key', '--clearmodifiers', 'ctrl+w');
  await welcome();
}

const order = ['big.js', 'small.js', 'big.txt', 'small.txt', 'big.html', 'small.md'];
const workEnds = started + workMinutes * 60000;
let inRow = 0;
try {
  while (Date.now() < workEnds && inRow < 3) {
    const name = order[cycles % order.length];
    try {
      await cycle(name);
      inRow = 0;
    } catch (error) {
      failures += 1;
      inRow += 1;
      log(`cycle ${cycles} (${name}) failed: ${error.message.split('\n')[0]}`);
      // Leave no tab or prompt behind for the next cycle.
      await app
        .run(() => {
          for (const b of document.querySelectorAll('.unsaved-dialog button'))
            if (b.textContent.trim() === "Don't Save") b.click();
          for (const close of document.querySelectorAll('.tab-close')) close.click();
        })
        .catch(() => {});
    }
    cycles += 1;
  }
  if (inRow >= 3) log('three cycles in a row failed: the work stops early');
  phase = 'idle';
  const idleStarts = Date.now();
  sample();
  await sleep(idleSeconds * 1000);
  sample();
  clearInterval(sampler);

  const work = samples.filter((s) => s.phase === 'work');
  const secondHalf = work.filter((s) => s.seconds >= work.at(-1).seconds / 2);
  const slope = (points) => {
    const n = points.length;
    const mx = points.reduce((a, p) => a + p.x, 0) / n;
    const my = points.reduce((a, p) => a + p.y, 0) / n;
    const sxy = points.reduce((a, p) => a + (p.x - mx) * (p.y - my), 0);
    const sxx = points.reduce((a, p) => a + (p.x - mx) ** 2, 0);
    return sxx > 0 ? sxy / sxx : 0;
  };
  const trend = slope(secondHalf.map((s) => ({ x: s.seconds / 60, y: s.rss })));
  const idle = samples.filter((s) => s.phase === 'idle' && s.seconds * 1000 >= idleStarts - started + 30000);
  const idleCpu = idle.length ? idle.reduce((a, s) => a + s.cpu, 0) / idle.length : NaN;
  const quietAfter = samples.find((s) => s.phase === 'idle' && s.cpu < 5);
  const peak = Math.max(...samples.map((s) => s.rss));
  console.log(
    `soak: ${workMinutes} min of work, ${cycles} cycles (${failures} failed) over ${order.join(', ')}; samples every ${sampleSeconds} s to ${csvPath}`,
  );
  console.log(
    `  web process RSS: start ${samples[0].rss.toFixed(0)} MiB, peak ${peak.toFixed(0)} MiB, end of work ${work.at(-1).rss.toFixed(0)} MiB, after ${idleSeconds} s idle ${samples.at(-1).rss.toFixed(0)} MiB`,
  );
  console.log(
    `  RSS trend over the second half of the work: ${trend >= 0 ? '+' : ''}${trend.toFixed(2)} MiB/min (least squares, ${secondHalf.length} samples)`,
  );
  console.log(
    `  CPU after the work: under 5% ${quietAfter ? `${(quietAfter.seconds - (idleStarts - started) / 1000).toFixed(0)} s after it ended` : 'never'}; mean over the last ${Math.max(0, idleSeconds - 30)} s ${idleCpu.toFixed(1)}% of a core`,
  );
  writeFileSync(
    `${csvPath}.summary.json`,
    JSON.stringify({ workMinutes, cycles, failures, trendMiBPerMin: trend, idleCpu, peak }, null, 2),
  );
} finally {
  clearInterval(sampler);
  await app.quit();
  app.cleanup();
  stop();
}
