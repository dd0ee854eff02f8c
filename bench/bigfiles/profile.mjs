// Where the time of a keystroke and of opening goes with a 10 MB document, measured piece by piece
// in the real window's page: reading it, making its model (full language, large-file language,
// plain text), one typed character into it, and the whole-document copy and comparison the page
// makes after an edit.  Usage: node profile.mjs (from e2e/, like measure.mjs)
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, scratchFolders, startXvfb } from '../../e2e/lib/harness.mjs';

const { display, stop } = await startXvfb();
const folders = scratchFolders();
const line = 'export function handler(request) { return request.items.map((item) => item.weight * 2); }\n';
const path = join(folders.work, 'big.js');
writeFileSync(path, line.repeat(Math.floor((10_485_760 - 4096) / line.length)));
const app = await launchApp({ display, folders });
await app.driver.setTimeouts(undefined, undefined, 600000);
app.driver.options.connectionRetryTimeout = 600000;
try {
  await app.waitFor(() => !!window.__VELLIX_MONACO__, 60000);
  const result = await app.driver.executeAsyncScript(
    `const [path, done] = arguments;
     (async () => {
       const monaco = window.__VELLIX_MONACO__;
       const time = (fn) => { const t = performance.now(); const value = fn(); return [performance.now() - t, value]; };
       const median = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
       const out = {};
       let t = performance.now();
       const text = await window.__VELLIX_HOST__.invoke('read_text_file', { path });
       out.readTextFile = performance.now() - t;
       for (const language of ['plaintext', 'vellix-large-javascript', 'javascript']) {
         const [made, model] = time(() => monaco.editor.createModel(text, language));
         const host = document.createElement('div');
         host.style.cssText = 'position:fixed;left:0;top:0;width:800px;height:600px';
         document.body.appendChild(host);
         const [created, editor] = time(() => monaco.editor.create(host, { model, minimap: { enabled: language === 'javascript' } }));
         const edits = [], copies = [], compares = [];
         for (let i = 0; i < 15; i++) {
           edits.push(time(() => editor.executeEdits('profile', [{ range: new monaco.Range(1, 1, 1, 1), text: 'x' }]))[0]);
           const [copied, value] = time(() => model.getValue());
           copies.push(copied);
           compares.push(time(() => value === text)[0]);
           await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
         }
         out[language] = { createModel: made, createEditor: created, edit: median(edits), getValue: median(copies), compareWithOriginal: median(compares) };
         editor.dispose();
         model.dispose();
         host.remove();
       }
       return out;
     })().then(done, (e) => done({ failure: String(e && e.stack || e) }));`,
    [path],
  );
  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log(`read_text_file of 10 MB: ${ms(result.readTextFile)}`);
  for (const [language, r] of Object.entries(result)) {
    if (typeof r !== 'object') continue;
    console.log(
      `${language.padEnd(24)} model ${ms(r.createModel)}, editor ${ms(r.createEditor)}; per key: edit ${ms(r.edit)}, getValue ${ms(r.getValue)}, compare ${ms(r.compareWithOriginal)} (medians of 15)`,
    );
  }
  if (result.failure) console.log(result.failure);
} finally {
  await app.quit();
  app.cleanup();
  stop();
}
