// Where a typed key's time goes in the page: real keys through XTEST, timed in the page from the
// key event's own time stamp to its handling, to the editor's drawing of the line and to the frame
// after it, next to keylat's time to the window's pixels.
//   node profile.mjs <binary> <keylat.py> [small|none] [experiment: render-now | render-task | no-minimap |
//                    no-layer-hints | no-layers | plain | textarea-range | textarea-contain[-paint] |
//                    textarea-after-paint | no-screen-reader | native-backspace | after-key-layout |
//                    after-key-frame-layout]
// Environment: VELLIX_PROFILE_RECTS=1 prints the rectangles each key repainted; VELLIX_PROFILE_KEYS
// gives keylat other keys for those and for the timed keys ("--char Right --undo-key Left");
// VELLIX_PROFILE_HIDE hides the elements of a ;-separated list of selectors first.
// The binary may be a shell around another page (the bare page, editor-like-page/), built as
// run.sh builds its own. Keys come 157 ms apart: not a whole number of 60 Hz frames, so that each
// key meets the display's refresh at another point.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, scratchFolders, startXvfb } from '../../e2e/lib/harness.mjs';

const [binary, keylat, file, setup = ''] = process.argv.slice(2);
const extraKeys = process.env.VELLIX_PROFILE_KEYS?.split(' ') ?? [];
const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
// The page's clock counts whole milliseconds: the mean over many keys says more than the median.
const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;

const { display, stop } = await startXvfb();
const folders = scratchFolders();
const args = [];
if (file === 'small') {
  const path = join(folders.work, 'small.txt');
  writeFileSync(path, Array.from({ length: 2000 }, (_, i) => `${i + 1} some text of a line here`).join('\n'));
  args.push(path);
}
const app = await launchApp({ display, folders, binary, args });
try {
  // The bare page (a textarea) is profiled for its repaints and times only.
  await app.waitFor(
    () =>
      document.activeElement?.tagName === 'TEXTAREA' ||
      (document.activeElement?.closest?.('.monaco-editor') != null &&
        document.querySelectorAll('.view-line').length > 0),
  );
  if (process.env.VELLIX_PROFILE_HIDE) {
    // Parts of the page taken out of the picture, to find which one a repaint comes from.
    await app.run((selectors) => {
      for (const selector of selectors.split(';'))
        for (const element of document.querySelectorAll(selector)) element.style.visibility = 'hidden';
    }, process.env.VELLIX_PROFILE_HIDE);
  }
  await app.run((script) => {
    const monaco = window.__VELLIX_MONACO__ ?? window.monaco;
    const editor = monaco?.editor.getEditors()[0];
    // What to try on the editor first (the page runs no script given as text).
    if (editor && script === 'render-now') editor.onDidChangeModelContent(() => queueMicrotask(() => editor.render()));
    if (editor && script === 'render-task') {
      // In a task of its own after the key's event, several keys drawn together.
      const channel = new MessageChannel();
      let pending = false;
      channel.port1.onmessage = () => {
        pending = false;
        editor.render();
      };
      const soon = () => {
        if (!pending) {
          pending = true;
          channel.port2.postMessage(null);
        }
      };
      editor.onDidChangeModelContent(soon);
      editor.onDidChangeCursorSelection(soon);
    }
    if (editor && script === 'no-minimap') editor.updateOptions({ minimap: { enabled: false } });
    if (script === 'textarea-range') {
      // Monaco writes its whole text field after an edit it made itself (Backspace): write the change only.
      const P = HTMLTextAreaElement.prototype;
      const d = Object.getOwnPropertyDescriptor(P, 'value');
      Object.defineProperty(P, 'value', {
        get() {
          return d.get.call(this);
        },
        set(v) {
          const old = d.get.call(this);
          if (old === v) return;
          let start = 0;
          while (start < old.length && start < v.length && old[start] === v[start]) start++;
          let end = 0;
          while (
            end < old.length - start &&
            end < v.length - start &&
            old[old.length - 1 - end] === v[v.length - 1 - end]
          )
            end++;
          this.setRangeText(v.slice(start, v.length - end), start, old.length - end, 'preserve');
        },
      });
    }
    if (editor && script === 'no-layers') {
      // No element of the editor on a compositing layer of its own.
      editor.updateOptions({ disableLayerHinting: true, minimap: { enabled: false } });
      const flatten = () => {
        for (const element of document.querySelectorAll('.monaco-editor, .monaco-editor *')) {
          const style = getComputedStyle(element);
          if (style.transform !== 'none') element.style.transform = 'none';
          if (style.willChange !== 'auto') element.style.willChange = 'auto';
        }
      };
      flatten();
      window.__flattened = document.querySelectorAll('.monaco-editor *').length;
      setTimeout(flatten, 200);
    }
    if (editor && script.startsWith('textarea-contain')) {
      // The editor's hidden text field, its repaints held to its own box.
      const field = document.querySelector('.monaco-editor textarea.inputarea');
      field.style.contain = script === 'textarea-contain-paint' ? 'paint' : 'strict';
    }
    if (editor && script === 'textarea-after-paint') {
      // The editor's writes to its focused hidden field held until its frame is painted, and
      // done at once whenever anything reads the field or a key comes.
      const field = document.querySelector('.monaco-editor textarea.inputarea');
      const P = HTMLTextAreaElement.prototype;
      const value = Object.getOwnPropertyDescriptor(P, 'value');
      const select = P.setSelectionRange;
      let pending = null;
      const flush = () => {
        if (!pending) return;
        const { text, range } = pending;
        pending = null;
        if (text !== undefined) value.set.call(field, text);
        if (range) select.apply(field, range);
      };
      const later = () => requestAnimationFrame(() => setTimeout(flush, 0));
      Object.defineProperty(field, 'value', {
        get() {
          flush();
          return value.get.call(field);
        },
        set(text) {
          if (!pending) later();
          pending = { ...(pending ?? {}), text, range: undefined };
        },
      });
      field.setSelectionRange = (...range) => {
        if (!pending) later();
        pending = { ...(pending ?? {}), range };
      };
      for (const name of ['selectionStart', 'selectionEnd', 'selectionDirection']) {
        const d = Object.getOwnPropertyDescriptor(P, name);
        Object.defineProperty(field, name, {
          get() {
            flush();
            return d.get.call(field);
          },
          set(v) {
            flush();
            d.set.call(field, v);
          },
        });
      }
      for (const type of ['keydown', 'compositionstart', 'beforeinput', 'paste', 'cut', 'copy', 'mousedown'])
        addEventListener(type, flush, true);
    }
    if (editor && script === 'native-backspace') {
      // Backspace left to the hidden field's own editing, as a typed letter is: the editor hears
      // it as an input event (this drops Monaco's own Backspace rules; an experiment only).
      addEventListener(
        'keydown',
        (event) => {
          if (event.key === 'Backspace' && !event.ctrlKey && !event.altKey) event.stopImmediatePropagation();
        },
        true,
      );
    }
    if (editor && (script === 'after-key-layout' || script === 'after-key-frame-layout')) {
      // A layout forced once the editor has handled a key itself.
      const field = document.querySelector('.monaco-editor textarea.inputarea');
      field.addEventListener('keydown', (event) => {
        if (!event.defaultPrevented) return;
        if (script === 'after-key-layout') void document.body.offsetHeight;
        else requestAnimationFrame(() => queueMicrotask(() => void document.body.offsetHeight));
      });
    }
    if (editor && script === 'no-screen-reader') editor.updateOptions({ accessibilitySupport: 'off' });
    if (editor && script === 'no-layer-hints') editor.updateOptions({ disableLayerHinting: true });
    if (editor && script === 'plain') {
      editor.updateOptions({
        minimap: { enabled: false },
        renderLineHighlight: 'none',
        occurrencesHighlight: 'off',
        selectionHighlight: false,
        matchBrackets: 'never',
        folding: false,
        lineNumbers: 'off',
        glyphMargin: false,
        guides: { indentation: false },
        stickyScroll: { enabled: false },
        quickSuggestions: false,
        wordBasedSuggestions: 'off',
        renderWhitespace: 'none',
        codeLens: false,
        links: false,
        colorDecorators: false,
      });
    }
    const keys = [];
    window.__keys = keys;
    let current = null;
    addEventListener(
      'keydown',
      (event) => {
        current = { stamp: event.timeStamp, down: performance.now() };
        keys.push(current);
      },
      true,
    );
    // The key's own handlers, then the browser's insertion into the text field.
    addEventListener('keydown', () => current && (current.downBubbled = performance.now()), false);
    addEventListener('keypress', () => current && (current.press = performance.now()), true);
    addEventListener('beforeinput', () => current && (current.beforeInput = performance.now()), true);
    addEventListener(
      'keyup',
      () => {
        if (current && !current.downDone) current.downDone = performance.now();
      },
      true,
    );
    addEventListener(
      'input',
      () => {
        if (current) current.input = performance.now();
      },
      true,
    );
    addEventListener(
      'input',
      () => {
        if (current)
          queueMicrotask(() => {
            current.inputDone = performance.now();
          });
      },
      false,
    );
    // Every animation frame callback's start and end.
    const original = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) =>
      original((time) => {
        const start = performance.now();
        try {
          callback(time);
        } finally {
          const end = performance.now();
          if (current && !current.frameStart) {
            current.frameStart = start;
            current.frameEnd = end;
            // A task queued from the frame runs after the frame's style, layout and painting.
            const key = current;
            setTimeout(() => (key.painted = performance.now()), 0);
          }
        }
      });
    if (editor) {
      new MutationObserver(() => {
        if (current && !current.drawn) current.drawn = performance.now();
      }).observe(document.querySelector('.view-lines'), { subtree: true, childList: true, characterData: true });
    } else {
      // The bare page asks for no frame of its own: one asked for at the input shows when it paints.
      addEventListener('input', () => window.requestAnimationFrame(() => {}), true);
      addEventListener('keydown', () => window.requestAnimationFrame(() => {}), false);
    }
  }, setup);
  const keylatRun = (...args) =>
    execFileSync('/usr/bin/python3', [keylat, '--pid', String(app.editorPid()), ...args], {
      env: { ...process.env, DISPLAY: display },
      encoding: 'utf8',
    });
  const lastLine = (out) => JSON.parse(out.trim().split('\n').pop());
  // What the window repaints for each key, as the X server reports it.
  if (process.env.VELLIX_PROFILE_RECTS) console.log(keylatRun('--rects', '--keys', '6', '--gap', '0.3', ...extraKeys));
  const { latenciesMs } = lastLine(keylatRun('--json', '--keys', '40', '--gap', '0.157', ...extraKeys));
  const keys = await app.run(() => window.__keys);
  const burst = lastLine(keylatRun('--json', '--burst', '200', '--delay', '8'));
  console.log(`burst of 200 keys 8 ms apart settled after ${(burst.settledMs / 1000).toFixed(2)} s`);
  const span = (from, to) => mean(keys.filter((k) => k[from] && k[to]).map((k) => k[to] - k[from]));
  const sortedLatencies = [...latenciesMs].sort((a, b) => a - b);
  // keylat types a letter, then its undo key (Backspace unless told), and so on.
  console.log(
    `letters ${median(latenciesMs.filter((_, i) => i % 2 === 0)).toFixed(1)} ms, Backspace ${median(latenciesMs.filter((_, i) => i % 2 === 1)).toFixed(1)} ms (medians)`,
  );
  console.log(
    `keylat median ${median(latenciesMs).toFixed(1)} ms, p95 ${sortedLatencies[Math.round(0.95 * (sortedLatencies.length - 1))].toFixed(1)} ms over ${latenciesMs.length} keys; in the page, means:`,
  );
  console.log(`event stamp to keydown handler   ${span('stamp', 'down').toFixed(2)} ms`);
  console.log(`keydown to input event           ${span('down', 'input').toFixed(2)} ms`);
  console.log(`  keydown handlers                ${span('down', 'downBubbled').toFixed(2)} ms`);
  console.log(`  keydown handled to keypress     ${span('downBubbled', 'press').toFixed(2)} ms`);
  console.log(`  keypress to beforeinput         ${span('press', 'beforeInput').toFixed(2)} ms`);
  console.log(`  beforeinput to input            ${span('beforeInput', 'input').toFixed(2)} ms`);
  console.log(`input handled (after listeners)  ${span('input', 'inputDone').toFixed(2)} ms`);
  console.log(`input to the lines drawn          ${span('input', 'drawn').toFixed(2)} ms`);
  console.log(`input to the frame's start        ${span('input', 'frameStart').toFixed(2)} ms`);
  console.log(`the frame callback                ${span('frameStart', 'frameEnd').toFixed(2)} ms`);
  console.log(`event stamp to the lines drawn    ${span('stamp', 'drawn').toFixed(2)} ms`);
  console.log(`keydown to the frame painted      ${span('down', 'painted').toFixed(2)} ms`);
  console.log(`the frame's end to it painted     ${span('frameEnd', 'painted').toFixed(2)} ms`);
  const deletes = keys.filter((k) => !k.input && k.painted);
  if (deletes.length)
    console.log(
      `keys without an input event (Backspace): keydown to painted ${mean(deletes.map((k) => k.painted - k.down)).toFixed(2)} ms, keydown to the frame ${mean(deletes.map((k) => k.frameStart - k.down)).toFixed(2)} ms`,
    );
} finally {
  await app.quit();
  app.cleanup();
  stop();
}
