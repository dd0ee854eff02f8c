// Big files in the real window under Xvfb, keys typed through real X events (xdotool):
// key-to-text latency 10 KB against 10 MB, opening and saving a 10 MB file against reading the
// same bytes through the bridge, and the web process's memory around opening and closing three
// 10 MB files.  Usage: node measure.mjs [keys per file]
// Times cross from this process to the page through the wall clock (performance.timeOrigin +
// performance.now() on both sides); starting xdotool (a few ms) is inside every key figure alike.
import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, scratchFolders, startXvfb } from '../../e2e/lib/harness.mjs';
import { seedSettings } from '../../e2e/lib/settings-file.mjs';
import { armTopLine, cpuSeconds, html, javascript, prose, pssMiB, settle, sleep, webProcess } from './fixtures.mjs';

const keysPerFile = Number(process.argv[2] ?? 40);
// BENCH_PARTS=memory,open,typing,save,reload runs only those parts.
const parts = new Set((process.env.BENCH_PARTS ?? 'memory,open,typing,save,reload').split(','));
const MEMORY_GOAL = 1.2;
const TEN_MB = 10_485_760;
const now = () => performance.timeOrigin + performance.now();
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const median = (values) => quantile(values, 0.5);
const ms = (value) => `${value.toFixed(0)} ms`;

// The same split by kind: anonymous (the JavaScript heap, malloc), file-backed, shared (painted surfaces).
const pssParts = (pid) => {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Math.round(Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0) / 1024);
  return { anon: field('Pss_Anon'), file: field('Pss_File'), shmem: field('Pss_Shmem') };
};
const { display, stop } = await startXvfb();
const folders = scratchFolders();
const files = {
  'small.js': javascript(10 * 1024),
  'big.js': javascript(TEN_MB - 4096),
  'small.txt': prose(10 * 1024),
  'big.txt': prose(TEN_MB - 4096),
  'big.html': html(TEN_MB - 4096),
};
files['other.js'] = files['big.js'];
const paths = {};
for (const [name, text] of Object.entries(files)) {
  paths[name] = join(folders.work, name);
  writeFileSync(paths[name], text);
}
seedSettings(folders, { workspace: { rootPath: folders.work, expandedNodes: [folders.work] } });
const app = await launchApp({ display, folders });
// A page busy with a 10 MB file answers late; that is what is measured, not a failure.
await app.driver.setTimeouts(undefined, undefined, 600000);
app.driver.options.connectionRetryTimeout = 600000;
const log = (text) => process.stderr.write(`bench: ${text}\n`);
const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } });
const report = {};

const welcome = () =>
  app.waitFor(
    () => !document.querySelector('.tab') && document.querySelectorAll('.workspace-tree .file-node').length > 0,
    60000,
  );
// A click on the file's row in the workspace tree (the page's own click handler).
const clickFile = (path) =>
  app.run((n) => {
    [...document.querySelectorAll('.workspace-tree .file-node')]
      .find((r) => r.querySelector('.tree-name').textContent === n)
      .click();
  }, path.split('/').pop());

// From a click on the file in the tree to its first line drawn, timed in the page.
function openTimed(path, firstLine) {
  return app.driver.executeAsyncScript(
    `const [name, first] = arguments; const done = arguments[arguments.length - 1];
     const button = [...document.querySelectorAll('.workspace-tree .file-node')].find((r) => r.querySelector('.tree-name').textContent === name);
     let clicked = 0;
     const shown = () => [...document.querySelectorAll('.monaco-editor .view-line')].some((l) => l.textContent.replace(/\\u00a0/g, ' ').startsWith(first));
     const observer = new MutationObserver(() => {
       if (clicked && shown()) {
         observer.disconnect();
         requestAnimationFrame(() => done(performance.now() - clicked));
       }
     });
     observer.observe(document.body, { subtree: true, childList: true, characterData: true });
     clicked = performance.now();
     button.click();`,
    [path.split('/').pop(), firstLine],
  );
}

// read_text_file of `path` plus a model of its text, in the same page.
function readAndModel(path, language) {
  return app.driver.executeAsyncScript(
    `const [path, language] = arguments; const done = arguments[arguments.length - 1];
     (async () => {
       const monaco = window.__VELLIX_MONACO__;
       const t = performance.now();
       const text = await window.__VELLIX_HOST__.invoke('read_text_file', { path });
       const read = performance.now() - t;
       const model = monaco.editor.createModel(text, language);
       const total = performance.now() - t;
       model.dispose();
       return { read, total };
     })().then(done, (e) => done({ failure: String(e) }));`,
    [path, language],
  );
}

const closeAllTabs = async () => {
  await app.run(() => {
    for (const close of document.querySelectorAll('.tab-close')) close.click();
  });
  await welcome();
};

// The first drawn line (the one at the top of the view).
const armKey = (typed) => armTopLine(app, typed);
const shownAt = (timeoutMs = 60000) => app.waitFor(() => window.__shownAt, timeoutMs);

async function focusTop() {
  await app.run(() => document.querySelector('.monaco-editor textarea').focus());
  xdotool('mousemove', '700', '500');
  xdotool('key', '--clearmodifiers', 'ctrl+Home');
}

// Key-to-text latency for each key, one key at a time; then a 25-key phrase typed at 20 keys/s.
async function typing(name) {
  await clickFile(paths[name]);
  await app.waitFor(() => !!document.querySelector('.monaco-editor .view-lines .view-line'), 60000);
  await settle(webProcess(app));
  await focusTop();
  const letters = 'qwertyuiopasdfghjklzxcvbnm';
  let typed = '';
  const latencies = [];
  for (let i = 0; i < keysPerFile; i++) {
    const letter = letters[i % letters.length];
    typed += letter;
    await armKey(typed);
    const pressed = now();
    xdotool('key', letter);
    latencies.push((await shownAt()) - pressed);
  }
  const phrase = 'thequickbrownfoxjumpsover';
  await armKey(typed + phrase);
  xdotool('type', '--delay', '50', phrase);
  const lastKey = now();
  const phraseDone = (await shownAt(120000)) - lastKey;
  // Leave the file as it was: close the tab without saving.
  await app.run(() => document.querySelector('.tab.active .tab-close').click());
  await app.waitFor(() => !!document.querySelector('.unsaved-dialog'), 60000);
  await app.run(() =>
    [...document.querySelectorAll('.unsaved-dialog button')].find((b) => b.textContent.trim() === "Don't Save").click(),
  );
  await welcome();
  return { median: median(latencies), p95: quantile(latencies, 0.95), worst: Math.max(...latencies), phraseDone };
}

try {
  await welcome();
  const web = webProcess(app);
  await settle(web);

  if (parts.has('memory')) {
    log('memory cycle');
    // Memory: before, with three 10 MB files open, and after closing them.
    const before = pssMiB(web);
    const beforeParts = pssParts(web);
    // The editor's own share, apart from any big document: a small file opened and closed.
    await clickFile(paths['small.txt']);
    await app.waitFor(() => !!document.querySelector('.monaco-editor .view-lines .view-line'), 60000);
    await closeAllTabs();
    await settle(web);
    const editorLoaded = pssMiB(web);
    const editorLoadedParts = pssParts(web);
    // Each is edited and saved, as a user would, which also keeps its tab from being reused.
    for (const name of ['other.js', 'big.txt', 'big.html']) {
      await clickFile(paths[name]);
      await app.waitFor(
        (n) =>
          [...document.querySelectorAll('.tab.active')].some((t) => t.textContent.includes(n)) &&
          !!document.querySelector('.monaco-editor .view-lines .view-line'),
        60000,
        name,
      );
      await focusTop();
      xdotool('key', 'x');
      await app.waitFor(() => !!document.querySelector('.tab-dirty'), 60000);
      xdotool('key', '--clearmodifiers', 'ctrl+s');
      await app.waitFor(() => !document.querySelector('.tab-dirty'), 120000);
    }
    await settle(web);
    const during = pssMiB(web);
    const duringParts = pssParts(web);
    await closeAllTabs();
    const closed = Date.now();
    const cpuBefore = cpuSeconds(web);
    const busyAfterClose = await settle(web);
    const cpuAfterClose = cpuSeconds(web) - cpuBefore;
    const after = pssMiB(web);
    const afterAtS = (Date.now() - closed) / 1000;
    // Then once a second for a minute: when it first came within the goal, and where it was at fixed times.
    const samples = [{ s: afterAtS, mib: after }];
    while (Date.now() - closed < 60000) {
      await sleep(1000);
      samples.push({ s: (Date.now() - closed) / 1000, mib: pssMiB(web) });
    }
    const at = (s) => samples.filter((sample) => sample.s <= s).at(-1)?.mib ?? after;
    const withinGoal = samples.find((sample) => sample.mib <= MEMORY_GOAL * before);
    report.memory = {
      before,
      editorLoaded,
      during,
      after,
      afterAtS,
      at10s: at(10),
      at30s: at(30),
      minuteLater: at(60),
      beforeParts,
      editorLoadedParts,
      duringParts,
      minuteLaterParts: pssParts(web),
      ratio: after / before,
      withinGoalAtS: withinGoal ? withinGoal.s : null,
      busyAfterCloseMs: busyAfterClose,
      cpuAfterCloseS: cpuAfterClose,
    };

    log(`memory ${JSON.stringify(report.memory)}`);
  }
  if (parts.has('open')) {
    // Opening the 10 MB JavaScript file against read_text_file plus the model, in the same page;
    // five of each, as one opening can take a third longer than the next.
    const opens = [];
    const references = [];
    for (let i = 0; i < 5; i++) {
      // The model as the editor makes it for a file this size (large-file mode's language).
      references.push(await readAndModel(paths['big.js'], 'vellix-large-javascript'));
      await settle(web);
      opens.push(await openTimed(paths['big.js'], files['big.js'].split('\n')[0]));
      await settle(web);
      await closeAllTabs();
      await settle(web);
    }
    report.open = {
      clickToText: median(opens),
      readAndModel: median(references.map((r) => r.total)),
      readOnly: median(references.map((r) => r.read)),
      runs: opens.map((open, i) => [Math.round(open), Math.round(references[i].total)]),
    };

    log(`open ${JSON.stringify(report.open)}`);
  }
  if (parts.has('typing')) {
    // Key-to-text latency.
    report.typing = {};
    for (const name of ['small.js', 'big.js', 'small.txt', 'big.txt']) {
      report.typing[name] = await typing(name);
      log(`typing ${name} ${JSON.stringify(report.typing[name])}`);
    }
  }

  if (parts.has('save')) {
    // Saving: Ctrl+S to the new bytes on disk, against read_text_file of the same size. The read is
    // timed from inside the page, so the save is also timed from the Ctrl+S keydown reaching the
    // page (like with like); the figure from starting xdotool, which adds spawning it and the X
    // server's delivery, is reported beside it.
    await clickFile(paths['big.js']);
    await app.waitFor(() => !!document.querySelector('.monaco-editor .view-lines .view-line'), 60000);
    await settle(web);
    await focusTop();
    await app.run(() =>
      window.addEventListener(
        'keydown',
        (event) => {
          if (event.ctrlKey && event.key.toLowerCase() === 's')
            window.__saveKeyAt = performance.timeOrigin + performance.now();
        },
        true,
      ),
    );
    const saves = [];
    const fromKeydown = [];
    const reads = [];
    for (let i = 0; i < 5; i++) {
      xdotool('key', 'x');
      await app.waitFor(() => !!document.querySelector('.tab-dirty'), 60000);
      const expected = await app.run(
        () => window.__VELLIX_MONACO__.editor.getEditors()[0].getModel().getValue().length,
      );
      const oldInode = statSync(paths['big.js']).ino;
      const oldMtime = statSync(paths['big.js']).mtimeMs;
      await settle(web);
      const pressed = now();
      // Not waited for: the disk is watched while xdotool is still exiting.
      const key = spawn('xdotool', ['key', '--clearmodifiers', 'ctrl+s'], {
        env: { ...process.env, DISPLAY: display },
        stdio: 'ignore',
      });
      const keyDone = new Promise((resolve) => key.on('exit', resolve));
      let onDisk = 0;
      const deadline = Date.now() + 120000;
      while (Date.now() < deadline) {
        const stat = statSync(paths['big.js']);
        if ((stat.ino !== oldInode || stat.mtimeMs !== oldMtime) && stat.size === expected) {
          onDisk = now();
          break;
        }
        await sleep(2);
      }
      await keyDone;
      saves.push(onDisk - pressed);
      fromKeydown.push(onDisk - (await app.run(() => window.__saveKeyAt)));
      await settle(web);
      reads.push(
        await app.driver.executeAsyncScript(
          `const done = arguments[arguments.length - 1]; const t = performance.now();
         window.__VELLIX_HOST__.invoke('read_text_file', { path: arguments[0] }).then(() => done(performance.now() - t), (e) => done(-1));`,
          [paths['big.js']],
        ),
      );
    }
    report.save = {
      ctrlSToDisk: median(saves),
      keydownToDisk: median(fromKeydown),
      readTextFile: median(reads),
      saves,
      fromKeydown,
      reads,
    };
  }

  if (parts.has('reload')) {
    // A 10 MB text another program appends to (a log), open in a clean tab: each append reloads
    // it. From the append to the new line in the document's model, against read_text_file of the
    // file; the longest the page went without a frame while reloading; the web process before and after.
    await clickFile(paths['big.txt']);
    await app.waitFor(
      () =>
        [...document.querySelectorAll('.tab.active')].some((t) => t.textContent.includes('big.txt')) &&
        !!document.querySelector('.monaco-editor .view-lines .view-line'),
      60000,
    );
    await settle(web);
    const before = pssMiB(web);
    await app.run(() => {
      const model = window.__VELLIX_MONACO__.editor.getModels().find((m) => m.uri.path.endsWith('/big.txt'));
      window.__reloadedAt = [];
      model.onDidChangeContent(() => window.__reloadedAt.push(performance.timeOrigin + performance.now()));
      window.__worstFrameGap = 0;
      let last = performance.now();
      const frame = () => {
        const at = performance.now();
        window.__worstFrameGap = Math.max(window.__worstFrameGap, at - last);
        last = at;
        if (!window.__framesDone) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    const latencies = [];
    const reads = [];
    let worstFrameGap = 0;
    for (let i = 0; i < 10; i++) {
      await app.run(() => {
        window.__worstFrameGap = 0;
      });
      const appended = now();
      appendFileSync(paths['big.txt'], `appended line ${i}\n`);
      await app.waitFor((n) => window.__reloadedAt.length > n, 60000, i);
      latencies.push((await app.run((n) => window.__reloadedAt[n], i)) - appended);
      // The gaps between frames while the reload ran, up to the frame after it.
      worstFrameGap = Math.max(
        worstFrameGap,
        await app.driver.executeAsyncScript(
          'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(window.__worstFrameGap)));',
          [],
        ),
      );
      await settle(web);
      reads.push(
        await app.driver.executeAsyncScript(
          `const done = arguments[arguments.length - 1]; const t = performance.now();
         window.__VELLIX_HOST__.invoke('read_text_file', { path: arguments[0] }).then(() => done(performance.now() - t), (e) => done(-1));`,
          [paths['big.txt']],
        ),
      );
    }
    await app.run(() => {
      window.__framesDone = true;
    });
    await settle(web);
    report.reload = {
      appendToModel: median(latencies),
      readTextFile: median(reads),
      worstFrameGap,
      before,
      after: pssMiB(web),
      latencies,
      reads,
    };
  }
} finally {
  await app.quit();
  app.cleanup();
  stop();
}

const t = report.typing;
if (t) {
  console.log(
    `key to text (${keysPerFile} keys each, one at a time): median / p95 / worst; then a 25-key phrase at 20 keys/s, last key to all shown`,
  );
  for (const name of Object.keys(t)) {
    console.log(
      `  ${name.padEnd(10)} ${ms(t[name].median)} / ${ms(t[name].p95)} / ${ms(t[name].worst)}; phrase ${ms(t[name].phraseDone)}`,
    );
  }
  console.log(
    `  p95 ratio 10 MB : 10 KB   javascript ${(t['big.js'].p95 / t['small.js'].p95).toFixed(2)}x, text ${(t['big.txt'].p95 / t['small.txt'].p95).toFixed(2)}x (goal 1.5x)`,
  );
}
if (report.open) {
  console.log(
    `open 10 MB javascript, click to text ${ms(report.open.clickToText)} vs read_text_file + model ${ms(report.open.readAndModel)} (read alone ${ms(report.open.readOnly)}), ratio ${(report.open.clickToText / report.open.readAndModel).toFixed(2)}x (goal 1.5x)`,
  );
}
if (report.save) {
  const s = report.save;
  console.log(
    `save 10 MB javascript, Ctrl+S keydown in the page to bytes on disk ${ms(s.keydownToDisk)} vs read_text_file ${ms(s.readTextFile)}, ratio ${(s.keydownToDisk / s.readTextFile).toFixed(2)}x (goal 1.5x); ` +
      `from starting xdotool ${ms(s.ctrlSToDisk)} (${(s.ctrlSToDisk / s.readTextFile).toFixed(2)}x)`,
  );
}
const r = report.reload;
if (r) {
  console.log(
    `reload of a 10 MB text another program appends to, append to the new line in the model ${ms(r.appendToModel)} (the file watch's ` +
      `settling and the reload's batching take 70 ms of it) vs read_text_file ${ms(r.readTextFile)}; longest gap between frames while reloading ${ms(r.worstFrameGap)}; ` +
      `web process ${r.before.toFixed(0)} MiB before 10 appends, ${r.after.toFixed(0)} MiB after`,
  );
}
const m = report.memory;
if (m) {
  const x = (mib) => `${mib.toFixed(0)} MiB (${(mib / m.before).toFixed(2)}x)`;
  console.log(
    `web process PSS: before ${m.before.toFixed(0)} MiB, a small file opened and closed ${x(m.editorLoaded)}, three 10 MB files open ${m.during.toFixed(0)} MiB; after closing them, once quiet (${m.afterAtS.toFixed(1)} s) ${x(m.after)}, ` +
      `at 10 s ${x(m.at10s)}, 30 s ${x(m.at30s)}, 60 s ${x(m.minuteLater)}; goal ${MEMORY_GOAL}x ` +
      (m.withinGoalAtS === null ? 'not reached within 60 s' : `reached ${m.withinGoalAtS.toFixed(1)} s after closing`) +
      `; busy ${(m.busyAfterCloseMs / 1000).toFixed(1)} s after closing, ${m.cpuAfterCloseS.toFixed(1)} s of CPU`,
  );
  // The three files are opened from a page whose editor is loaded: against that page, too.
  console.log(
    `  against the page with the editor loaded (${m.editorLoaded.toFixed(0)} MiB): once quiet ${(m.after / m.editorLoaded).toFixed(2)}x, ` +
      `60 s ${(m.minuteLater / m.editorLoaded).toFixed(2)}x`,
  );
}
writeFileSync(process.env.VELLIX_BENCH_REPORT ?? '/dev/null', JSON.stringify(report, null, 2));
