// The whole road of the largest answers: from the call in the page to the value in JavaScript,
// timed inside the page of the real application (under Xvfb, driven like the end-to-end tests).
//
//   node bench/bridge_bench.mjs <vellix-editor> <tree> <query> <runs>
import { launchApp, startXvfb } from '../e2e/lib/harness.mjs';

const [binary, tree, query, runsText] = process.argv.slice(2);
const runs = Math.max(1, Number(runsText ?? 5));

const xvfb = await startXvfb();
let app;
try {
  app = await launchApp({ display: xvfb.display, binary });
  const timeInPage = async (command, args) => {
    const times = [];
    let size = 0;
    for (let i = 0; i < runs; i += 1) {
      const [ms, length] = await app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const started = performance.now();
         window.__VELLIX_HOST__.invoke(arguments[0], arguments[1]).then(
           (value) => done([performance.now() - started, JSON.stringify(value).length]),
           (error) => done([-1, String(error).length]));`,
        [command, args],
      );
      if (ms < 0) throw new Error(`${command} failed in the page`);
      times.push(ms);
      size = length;
    }
    times.sort((a, b) => a - b);
    return { median: times[Math.floor(times.length / 2)], low: times[0], high: times[times.length - 1], size };
  };
  const listed = await timeInPage('list_dir', { path: tree });
  // The spread beside each median: on a shared machine one slow run in a few is common.
  const spread = (t) => `(${t.low.toFixed(0)}-${t.high.toFixed(0)})`;
  console.log(
    `list_dir            ${listed.median.toFixed(1).padStart(9)} ms  in the page (${(listed.size / 1e6).toFixed(1)} MB of JSON) ${spread(listed)}`,
  );
  const searched = await timeInPage('search_in_workspace', { query, rootPath: tree });
  console.log(`search_in_workspace ${searched.median.toFixed(1).padStart(9)} ms  in the page ${spread(searched)}`);
} finally {
  await app?.quit();
  app?.cleanup();
  xvfb.stop();
}
