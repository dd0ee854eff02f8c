// Where the time of opening a 10 MB JavaScript file goes, step by step, in the real window: from
// the click on its row to its first line drawn, with the moments the page's calls to the host were
// answered, the model and the editor were made, and the longest stretch the page did not paint.
// Beside each opening, read_text_file plus the model in the same page, both also as the CPU time of
// the page's main thread, which holds still on a busy machine where the wall clock does not.
//   node openSteps.mjs [runs]   (from e2e/, like measure.mjs)
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, scratchFolders, startXvfb } from '../../e2e/lib/harness.mjs';
import { seedSettings } from '../../e2e/lib/settings-file.mjs';
import { javascript, mainThreadCpuMs, settle, webProcess } from './fixtures.mjs';

const runs = Number(process.argv[2] ?? 3);
const { display, stop } = await startXvfb();
const folders = scratchFolders();
const path = join(folders.work, 'big.js');
const text = javascript(10_485_760 - 4096);
writeFileSync(path, text);
writeFileSync(join(folders.work, 'small.txt'), 'small\n');
seedSettings(folders, { workspace: { rootPath: folders.work, expandedNodes: [folders.work] } });
const app = await launchApp({ display, folders });
await app.driver.setTimeouts(undefined, undefined, 600000);
app.driver.options.connectionRetryTimeout = 600000;
const welcome = () =>
  app.waitFor(
    () => !document.querySelector('.tab') && document.querySelectorAll('.workspace-tree .file-node').length > 0,
    60000,
  );
const clickRow = (name) =>
  app.run((n) => {
    [...document.querySelectorAll('.workspace-tree .file-node')]
      .find((r) => r.querySelector('.tree-name').textContent === n)
      .click();
  }, name);
try {
  await welcome();
  // The editor's code loaded, as after any first document.
  await clickRow('small.txt');
  await app.waitFor(() => !!document.querySelector('.monaco-editor .view-line'), 60000);
  await app.run(() => {
    for (const close of document.querySelectorAll('.tab-close')) close.click();
  });
  await welcome();
  const web = webProcess(app);
  const all = [];
  for (let run = 0; run < runs; run++) {
    await settle(web);
    let cpu = mainThreadCpuMs(web);
    const reference = await app.driver.executeAsyncScript(
      `const [path] = arguments; const done = arguments[arguments.length - 1];
       const t = performance.now();
       window.__VELLIX_HOST__.invoke('read_text_file', { path }).then((text) => {
         window.__VELLIX_MONACO__.editor.createModel(text, 'vellix-large-javascript').dispose();
         done(Math.round(performance.now() - t));
       });`,
      [path],
    );
    const referenceCpu = mainThreadCpuMs(web) - cpu;
    await settle(web);
    cpu = mainThreadCpuMs(web);
    const steps = await app.driver.executeAsyncScript(
      `const [name, first] = arguments; const done = arguments[arguments.length - 1];
       const monaco = window.__VELLIX_MONACO__;
       const t0 = performance.now();
       const steps = [];
       const at = (what) => steps.push([what, Math.round(performance.now() - t0)]);
       const restore = [];
       const wrap = (object, key, label) => {
         const original = object[key];
         object[key] = function (...args) {
           at(label + ' start');
           try { return original.apply(this, args); } finally { at(label + ' end'); }
         };
         restore.push(() => { object[key] = original; });
       };
       wrap(monaco.editor, 'createModel', 'createModel');
       wrap(monaco.editor, 'create', 'createEditor');
       // The editor's own steps up to its first paint, whether it is made now or kept from before.
       const wrapEditor = (editor) => {
         for (const key of ['setModel', 'render', 'updateOptions', 'restoreViewState', 'focus', 'layout']) wrap(editor, key, key);
         return editor;
       };
       monaco.editor.getEditors().forEach(wrapEditor);
       const create = monaco.editor.create;
       monaco.editor.create = function (...args) { return wrapEditor(create.apply(this, args)); };
       restore.push(() => { monaco.editor.create = create; });
       wrap(monaco.editor, 'setTheme', 'setTheme');
       wrap(monaco.editor, 'remeasureFonts', 'remeasureFonts');
       const raf = window.requestAnimationFrame;
       const pageFetch = window.fetch;
       window.fetch = (url, init) => {
         const label = String(url).split('/').slice(0, 2).join('/');
         at('fetch ' + label);
         return pageFetch(url, init).then((r) => { at('fetched ' + label); return r; });
       };
       restore.push(() => { window.fetch = pageFetch; });
       const responseText = Response.prototype.text;
       Response.prototype.text = function () { at('body read start'); return responseText.call(this).then((t) => { at('body read'); return t; }); };
       restore.push(() => { Response.prototype.text = responseText; });
       const seen = new Set();
       let worst = 0, last = performance.now(), frames = true;
       const frame = () => { const now = performance.now(); worst = Math.max(worst, now - last); last = now; if (frames) requestAnimationFrame(frame); };
       requestAnimationFrame(frame);
       const shown = () => [...document.querySelectorAll('.monaco-editor .view-line')].some((l) => l.textContent.replace(/\\u00a0/g, ' ').startsWith(first));
       const observer = new MutationObserver(() => {
         for (const selector of ['.tab', '.editor-host', '.monaco-editor', '.monaco-editor .view-line']) {
           if (!seen.has(selector) && document.querySelector(selector)) { seen.add(selector); at('in the page: ' + selector); }
         }
         if (!shown()) return;
         observer.disconnect();
         at('first line in the page');
         requestAnimationFrame(() => {
           at('next frame');
           frames = false;
           for (const undo of restore) undo();
           done({ steps, worstFrameGap: Math.round(worst) });
         });
       });
       observer.observe(document.body, { subtree: true, childList: true, characterData: true });
       const row = [...document.querySelectorAll('.workspace-tree .file-node')].find((r) => r.querySelector('.tree-name').textContent === name);
       at('click');
       row.click();
       at('click handled');`,
      ['big.js', text.split('\n')[0]],
    );
    Object.assign(steps, {
      cpu: Math.round(mainThreadCpuMs(web) - cpu),
      reference,
      referenceCpu: Math.round(referenceCpu),
    });
    all.push(steps);
    console.log(JSON.stringify(steps));
    await settle(web);
    await app.run(() => {
      for (const close of document.querySelectorAll('.tab-close')) close.click();
    });
    await welcome();
  }
  writeFileSync(process.env.VELLIX_BENCH_REPORT ?? '/dev/null', JSON.stringify(all, null, 2));
} finally {
  await app.quit();
  app.cleanup();
  stop();
}
