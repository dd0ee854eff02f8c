// Start-up, memory and bridge throughput of the real application, against a bare page served by
// the same shell. Usage: node measure.mjs <app binary> <bare binary> [runs]
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { descendantsOf, launchApp, scratchFolders, startXvfb } from '../../e2e/lib/harness.mjs';
import { seedSettings } from '../../e2e/lib/settings-file.mjs';

const [appBinary, bareBinary, runsText = '5'] = process.argv.slice(2);
const runs = Number(runsText);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// Proportional memory of a process and all its descendants (WebKit's web and network processes).
function treePss(rootPid) {
  let total = 0;
  for (const pid of [rootPid, ...descendantsOf(rootPid)]) {
    try {
      total += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
    } catch {
      // The process ended while we looked.
    }
  }
  return total / 1024;
}

function appPid(binary) {
  const out = execFileSync('pgrep', ['-n', '-f', binary], { encoding: 'utf8' }).trim();
  return Number(out);
}

// A source file of a realistic size for the open-a-recent-file measurement.
function seedRecentFile(folders) {
  const path = join(folders.work, process.env.VELLIX_BENCH_SAMPLE ?? 'sample.ts');
  const lines = [];
  for (let i = 0; i < 400; i++)
    lines.push(`export function item${i}(value: number): string { return \`item ${i}: \${value * ${i}}\`; }`);
  writeFileSync(path, lines.join('\n') + '\n');
  seedSettings(folders, { recentFiles: [path] });
  return path;
}

// From a click on the first recent file to its text in the editor, measured in the page.
async function openRecentTiming(app) {
  return app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const button = document.querySelector('.recent-main');
     let clicked = 0;
     const shown = () => [...document.querySelectorAll('.monaco-editor .view-line')].some((l) => l.textContent.includes('item0'));
     const observer = new MutationObserver(() => {
       if (clicked && shown()) {
         observer.disconnect();
         requestAnimationFrame(() => done(performance.now() - clicked));
       }
     });
     observer.observe(document.body, { subtree: true, childList: true, characterData: true });
     clicked = performance.now();
     button.click();`,
    [],
  );
}

async function startOnce(binary, display, { afterStart } = {}) {
  const folders = scratchFolders();
  seedRecentFile(folders);
  process.env.VELLIX_BINARY = binary;
  const started = Date.now();
  const app = await launchApp({ display, folders, binary });
  const paint = await app.waitFor(() => {
    const entry = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
    return entry ? performance.timeOrigin + entry.startTime : 0;
  }, 30000);
  const result = { firstPaint: paint - started, app, folders, started };
  if (afterStart) Object.assign(result, await afterStart(app, started));
  return result;
}

const { display, stop } = await startXvfb();
const report = {};
try {
  for (const [label, binary] of [
    ['bare', bareBinary],
    ['app', appBinary],
  ]) {
    const paints = [];
    const pss = [];
    const welcome = [];
    const editorModule = [];
    const open = [];
    const pssOpen = [];
    for (let i = 0; i < runs; i++) {
      const run = await startOnce(binary, display);
      paints.push(run.firstPaint);
      if (label === 'app') {
        // The welcome screen with its recent list painted: the first paint, or the paint after the
        // settings arrived if they came later (timestamps taken in the page, not by polling).
        const painted = await run.app.waitFor(() => {
          const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
          const loaded = performance.getEntriesByName('vellix:settings-loaded')[0];
          if (!paint || !loaded || !document.querySelector('.recent-main')) return 0;
          return performance.timeOrigin + Math.max(paint.startTime, loaded.startTime);
        }, 30000);
        welcome.push(painted - run.started);
        const loaded = await run.app.waitFor(() => {
          const mark = performance.getEntriesByName('vellix:editor-module-loaded')[0];
          return mark ? performance.timeOrigin + mark.startTime : 0;
        }, 30000);
        editorModule.push(loaded - run.started);
      }
      await new Promise((r) => setTimeout(r, 1500));
      pss.push(treePss(appPid(binary)));
      if (label === 'app') {
        open.push(await openRecentTiming(run.app));
        await new Promise((r) => setTimeout(r, 1500));
        pssOpen.push(treePss(appPid(binary)));
      }
      await run.app.quit();
      run.app.cleanup();
    }
    report[label] = { firstPaintMs: median(paints), pssMiB: median(pss) };
    if (label === 'app') {
      Object.assign(report[label], {
        welcomeWithRecentsMs: median(welcome),
        editorModuleLoadedMs: median(editorModule),
        openRecentMs: median(open),
        pssOneFileOpenMiB: median(pssOpen),
      });
    }
  }

  // Throughput: a 10 MB read_text_file against fetching a static asset of the same size.
  const run = await startOnce(bareBinary, display);
  const big = join(run.folders.work, 'ten-megabytes.txt');
  writeFileSync(big, readFileSync(process.env.VELLIX_BENCH_TEN_MB));
  const timing = await run.app.driver.executeAsyncScript(
    `const [path, rounds] = arguments; const done = arguments[arguments.length - 1];
     (async () => {
       const med = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
       const read = [], fetched = [];
       for (let i = 0; i < rounds; i++) {
         let t = performance.now();
         const text = await window.__VELLIX_HOST__.invoke('read_text_file', { path });
         read.push(performance.now() - t);
         t = performance.now();
         const body = await (await fetch('/bench/ten-megabytes.txt')).text();
         fetched.push(performance.now() - t);
         if (text.length !== body.length) throw new Error('sizes differ');
       }
       return { readMs: med(read), fetchMs: med(fetched) };
     })().then(done, (e) => done({ failure: String(e) }));`,
    [big, runs],
  );
  report.tenMegabytes = timing;
  await run.app.quit();
  run.app.cleanup();
} finally {
  stop();
}
const ratio = (a, b) => (a / b).toFixed(2);
console.log(
  `first paint (median of ${runs}): app ${report.app.firstPaintMs} ms, bare ${report.bare.firstPaintMs} ms, ratio ${ratio(report.app.firstPaintMs, report.bare.firstPaintMs)}`,
);
console.log(
  `welcome screen with its recent files shown: ${report.app.welcomeWithRecentsMs} ms after process start; editor chunk loaded at ${report.app.editorModuleLoadedMs} ms`,
);
console.log(`click on a recent file to its text in the editor: ${report.app.openRecentMs.toFixed(0)} ms`);
console.log(
  `process tree PSS with one file open: app ${report.app.pssOneFileOpenMiB.toFixed(0)} MiB, bare ${report.bare.pssMiB.toFixed(0)} MiB, ratio ${ratio(report.app.pssOneFileOpenMiB, report.bare.pssMiB)}`,
);
console.log(
  `process tree PSS after start: app ${report.app.pssMiB.toFixed(0)} MiB, bare ${report.bare.pssMiB.toFixed(0)} MiB, ratio ${ratio(report.app.pssMiB, report.bare.pssMiB)}`,
);
console.log(
  `10 MB read_text_file ${report.tenMegabytes.readMs?.toFixed(1)} ms vs fetch ${report.tenMegabytes.fetchMs?.toFixed(1)} ms, ratio ${ratio(report.tenMegabytes.readMs, report.tenMegabytes.fetchMs)}`,
);
writeFileSync(process.env.VELLIX_BENCH_REPORT ?? '/dev/null', JSON.stringify(report, null, 2));
