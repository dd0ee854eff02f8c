// A remembered workspace of 200 folders holding 1,000 files each (200,000 files): the start with
// every folder expanded against the start with only the root expanded. Reports the time from the
// process start to the tree shown, and the memory of WebKit's web process once it is shown.
// Usage: node large_tree.mjs <app binary> <tree cache folder> [runs]
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, scratchFolders, startXvfb } from '../../e2e/lib/harness.mjs';
import { seedSettings } from '../../e2e/lib/settings-file.mjs';

const [binary, cache, runsText = '3'] = process.argv.slice(2);
const runs = Number(runsText);
const FOLDERS = 200;
const FILES = 1000;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const pad = (n, width) => String(n).padStart(width, '0');

// The tree is made once and kept: making 200,000 files takes a while.
const root = join(cache, 'tree-200k');
if (!existsSync(join(root, '.complete'))) {
  for (let d = 0; d < FOLDERS; d++) {
    const folder = join(root, `d${pad(d, 3)}`);
    mkdirSync(folder, { recursive: true });
    for (let f = 0; f < FILES; f++) writeFileSync(join(folder, `f${pad(f, 4)}.txt`), '');
  }
  writeFileSync(join(root, '.complete'), '');
}
const folders = Array.from({ length: FOLDERS }, (_, d) => join(root, `d${pad(d, 3)}`));

// Resident and proportional memory of the web process (the page's process), in MiB.
function webProcessMemory(app) {
  for (const pid of app.descendants()) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess')) continue;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)[1]) / 1024;
      return { rss: field('Rss'), pss: field('Pss') };
    } catch {
      // Not ours, or ended while we looked.
    }
  }
  return { rss: NaN, pss: NaN };
}

// From the process start to the row that shows the remembered state: the first file of the first
// folder when everything is expanded, the first folder when only the root is. The page is polled,
// so a page that is busy drawing answers only once it is done.
async function startOnce(display, expandedNodes, shownPath) {
  const scratch = scratchFolders();
  seedSettings(scratch, { workspace: { rootPath: root, expandedNodes } });
  const started = Date.now();
  const app = await launchApp({ display, folders: scratch, binary });
  try {
    const shown = await app.waitFor(
      (path) => (document.querySelector(`.workspace-tree .tree-node[title="${CSS.escape(path)}"]`) ? Date.now() : 0),
      600000,
      shownPath,
    );
    const rows = await app.run(() => document.querySelectorAll('.workspace-tree .tree-node').length);
    // Let the page settle before reading its memory.
    await new Promise((r) => setTimeout(r, 1500));
    return { ms: shown - started, rows, ...webProcessMemory(app) };
  } finally {
    await app.quit();
    app.cleanup();
  }
}

const { display, stop } = await startXvfb();
const report = {};
try {
  const cases = [
    ['root only', [root], folders[0]],
    ['all 200 folders expanded', [root, ...folders], join(folders[0], 'f0000.txt')],
  ];
  for (const [label, expanded, shownPath] of cases) {
    const results = [];
    for (let i = 0; i < runs; i++) results.push(await startOnce(display, expanded, shownPath));
    report[label] = {
      ms: median(results.map((r) => r.ms)),
      rssMiB: median(results.map((r) => r.rss)),
      pssMiB: median(results.map((r) => r.pss)),
      rowsInDocument: median(results.map((r) => r.rows)),
    };
  }
} finally {
  stop();
}
for (const [label, r] of Object.entries(report)) {
  console.log(
    `${label}: shown ${r.ms} ms after process start; web process RSS ${r.rssMiB.toFixed(0)} MiB, PSS ${r.pssMiB.toFixed(0)} MiB; ${r.rowsInDocument} tree rows in the document`,
  );
}
const expanded = report['all 200 folders expanded'];
const rootOnly = report['root only'];
console.log(`expanded / root only: ${(expanded.ms / rootOnly.ms).toFixed(2)}x (medians of ${runs})`);
