// The window's main loop while host commands run: the application is started with its heartbeat
// (VELLIX_HEARTBEAT=1, a timer every 4 ms), and the page reads the longest gap between two ticks
// over each command, beside the same figure over an idle second. A gap above 16 ms is a frame
// missed at 60 Hz. Run it inside tests/settings/with-session-bus.sh keyring, so that the settings
// save reaches a real Secret Service.
// Usage: node heartbeat.mjs <app binary> [tree] [query] [runs]; without a tree, one is made.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, scratchFolders, startXvfb } from '../e2e/lib/harness.mjs';

const [binary, givenTree, query = 'WARN_ON_ONCE_RATELIMIT', runsText = '3'] = process.argv.slice(2);
const runs = Number(runsText);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// 20,000 files of source-like text in 400 folders, when no tree is given.
function makeTree(root) {
  const text = Array.from(
    { length: 300 },
    (_, i) => `static int handler_${i}(struct device *dev) { return ${i}; }`,
  ).join('\n');
  for (let d = 0; d < 400; d++) {
    mkdirSync(join(root, `d${d}`), { recursive: true });
    for (let f = 0; f < 50; f++) writeFileSync(join(root, `d${d}`, `f${f}.c`), text);
  }
}

const xvfb = await startXvfb();
const folders = scratchFolders();
const tree = givenTree ?? join(folders.work, 'tree');
if (!givenTree) makeTree(tree);
const bigFile = join(folders.work, 'ten-mb.txt');
const line = 'The quick brown fox jumps over the lazy dog, again and again and again.\n';
writeFileSync(bigFile, line.repeat(Math.floor(10_485_760 / line.length)));

const app = await launchApp({ display: xvfb.display, folders, binary, extraEnv: { VELLIX_HEARTBEAT: '1' } });
try {
  // Everything between the two readings happens in the page, so that no WebDriver traffic, which
  // the window's thread also carries, falls inside the measurement.
  const measure = (command, args) =>
    app.driver.executeAsyncScript(
      `const [command, args, done] = arguments;
       const host = window.__VELLIX_HOST__;
       (async () => {
         // 10 MB made here: through WebDriver it would load the window's thread before the call.
         if (command === 'write_file') args.content = ('x'.repeat(79) + '\\n').repeat(131072);
         if (command === 'save_settings') {
           const settings = await host.invoke('load_settings', {});
           settings.github = { connected: true, token: 'ghp_' + Math.random().toString(36).slice(2), username: 'bench' };
           args.settings = settings;
         }
         await host.invoke('shell.heartbeat.take', {});
         const start = performance.now();
         let failure = null;
         if (command === 'idle') await new Promise((r) => setTimeout(r, 1000));
         else await host.invoke(command, args).catch((e) => { failure = String(e); });
         const took = performance.now() - start;
         const beat = await host.invoke('shell.heartbeat.take', {});
         done({ took, gap: beat.longestGapMs, failure });
       })();`,
      [command, args],
    );
  const cases = [
    ['idle (1 s)', 'idle', {}],
    ['search_in_workspace, whole tree', 'search_in_workspace', { query, rootPath: tree }],
    ['list_dir, whole tree', 'list_dir', { path: tree }],
    ['read_text_file, 10 MB', 'read_text_file', { path: bigFile }],
    ['write_file, 10 MB', 'write_file', { path: join(folders.work, 'written.txt') }],
    ['save_settings, with the token to the keyring', 'save_settings', {}],
  ];
  console.log(`  longest main-loop gap, median of ${runs} (worst); the command's own time; goal <= 16 ms`);
  for (const [title, command, args] of cases) {
    const results = [];
    for (let i = 0; i < runs; i++) results.push(await measure(command, args));
    const failed = results.find((r) => r.failure);
    const gaps = results.map((r) => r.gap);
    console.log(
      `  ${title.padEnd(46)} ${median(gaps).toFixed(1).padStart(7)} ms (${Math.max(...gaps).toFixed(1)})` +
        `   command ${median(results.map((r) => r.took))
          .toFixed(0)
          .padStart(6)} ms` +
        (failed ? `   failed: ${failed.failure}` : ''),
    );
  }
} finally {
  await app.quit();
  app.cleanup();
  xvfb.stop();
  if (!givenTree) rmSync(tree, { recursive: true, force: true });
}
