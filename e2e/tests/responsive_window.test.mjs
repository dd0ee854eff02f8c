// The window stays responsive while host commands run: with searches of a large tree running one
// after another, real keys typed into the editor reach the page in order and as soon as they do
// in an idle window, and so are WebDriver calls answered.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { xdotool } from '../lib/x11.mjs';

// Text that the search must lower-case and compare character by character: a search of the whole
// tree for a phrase it never holds takes several hundred milliseconds on one core.
const WORDS = ['ошибка', 'данные', 'проверка', 'Straße', 'größe', 'naïve', 'résumé', 'alpha', 'beta'];
const QUERY = 'ошибка данные ошибка zz';
const FOLDERS = 20;
const FILES_PER_FOLDER = 40;

// Added to the idle figure. A frame at 60 Hz is about 17 ms; the bound allows a few frames for a
// busy two-core machine, where the search holds one core. A window whose thread runs the search
// makes each key and call wait for it instead, several hundred milliseconds.
const BOUND_MS = 80;

let xvfb;
let app;
let tree;

function makeTree(root) {
  let seed = 1;
  const next = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed;
  };
  const lines = [];
  for (let i = 0; i < 1600; i += 1)
    lines.push(Array.from({ length: 12 }, () => WORDS[next() % WORDS.length]).join(' '));
  const text = `${lines.join('\n')}\n`;
  for (let d = 0; d < FOLDERS; d += 1) {
    mkdirSync(join(root, `d${d}`), { recursive: true });
    for (let f = 0; f < FILES_PER_FOLDER; f += 1) writeFileSync(join(root, `d${d}`, `f${f}.txt`), text);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

before(async () => {
  xvfb = await startXvfb();
  const folders = scratchFolders();
  tree = join(folders.work, 'tree');
  makeTree(tree);
  const note = join(folders.work, 'note.txt');
  writeFileSync(note, 'end\n');
  // Opened from the command line, not by a driver click on the welcome screen: WebKit's driver
  // reports a click as done even when its synthesized events never reached the page, which on a
  // busy machine left the note unopened now and then.
  app = await launchApp({ display: xvfb.display, folders, args: [note] });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

describe('the window while a search runs', () => {
  it('takes keys and answers the driver at once', async (t) => {
    await app.waitFor(() => !!document.querySelector('.monaco-editor textarea'));
    await app.run(() => {
      const field = document.querySelector('.monaco-editor textarea');
      field.focus();
      // When each key reached the page, on the same clock as the test's Date.now().
      window.__keysSeen = [];
      field.addEventListener('keydown', (event) =>
        window.__keysSeen.push({ key: event.key, at: performance.timeOrigin + performance.now() }),
      );
    });
    xdotool(xvfb.display, 'mousemove', '700', '500');

    // Each key typed after a driver call: how long the call took, and how long the key took to
    // reach the page.
    const measure = async (typed) => {
      const before = await app.run(() => window.__keysSeen.length);
      const calls = [];
      const sent = [];
      for (const key of typed) {
        const asked = Date.now();
        await app.run(() => 0);
        calls.push({ start: asked, took: Date.now() - asked });
        sent.push(Date.now());
        xdotool(xvfb.display, 'key', key);
      }
      await app.waitFor((count) => window.__keysSeen.length >= count, 60000, before + typed.length);
      const seen = (await app.run(() => window.__keysSeen)).slice(before);
      assert.equal(seen.map((k) => k.key).join(''), typed);
      return { calls, keys: sent.map((at, i) => ({ sent: at, delay: seen[i].at - at })) };
    };
    const idle = await measure('klmnopqrst');

    // Searches one after another, each awaited, so none supersedes another; each one's span is kept.
    await app.run(
      (query, root) => {
        window.__searches = [];
        window.__searching = true;
        (async () => {
          while (window.__searching) {
            const span = { start: performance.timeOrigin + performance.now(), end: Infinity };
            window.__searches.push(span);
            try {
              await window.__VELLIX_HOST__.invoke('search_in_workspace', { query, rootPath: root });
            } catch {}
            span.end = performance.timeOrigin + performance.now();
          }
        })();
      },
      QUERY,
      tree,
    );
    // The first search has run whole: the tree is in the page cache, and a search is running now.
    await app.waitFor(() => window.__searches.length >= 2);

    const busy = await measure('abcdefghij');
    const searches = await app.run(() => {
      window.__searching = false;
      return window.__searches;
    });
    // Only keys and calls made while a search was running count.
    const during = (moment) => searches.some((s) => s.start <= moment && (s.end === null || s.end >= moment));
    const keyDelays = busy.keys.filter((k) => during(k.sent)).map((k) => k.delay);
    const callDelays = busy.calls.filter((c) => during(c.start)).map((c) => c.took);
    const spans = searches.filter((s) => s.end !== null).map((s) => Math.round(s.end - s.start));
    const report = JSON.stringify({
      idle: { keys: idle.keys.map((k) => Math.round(k.delay)), calls: idle.calls.map((c) => c.took) },
      busy: { keys: keyDelays.map(Math.round), calls: callDelays },
      searches: spans,
    });
    t.diagnostic(report);
    assert.ok(keyDelays.length >= 5 && callDelays.length >= 5, `too few samples while a search ran: ${report}`);
    assert.ok(median(keyDelays) <= median(idle.keys.map((k) => k.delay)) + BOUND_MS, `keys waited: ${report}`);
    assert.ok(median(callDelays) <= median(idle.calls.map((c) => c.took)) + BOUND_MS, `driver calls waited: ${report}`);
  });
});
