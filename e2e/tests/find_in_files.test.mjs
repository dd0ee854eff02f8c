// Find in files in the real window: the option toggles by keyboard, matches grouped by file with
// their counts, the arrow keys and Enter through the results, opening at the match, a pattern's
// error, and replace in files with its rule for files changed on disk since the search.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { pressKeys, xdotool } from '../lib/x11.mjs';

let xvfb;
let app;
let folders;

const LONG =
  Array.from({ length: 300 }, (_, i) => (i === 199 ? '    const Widget = makeWidget();' : `filler ${i + 1}`)).join(
    '\n',
  ) + '\n';

before(async () => {
  xvfb = await startXvfb();
  folders = scratchFolders();
  mkdirSync(join(folders.work, 'src'));
  writeFileSync(join(folders.work, 'src', 'long.txt'), LONG);
  writeFileSync(join(folders.work, 'b.txt'), 'widget\nWIDGETS widget\n');
  writeFileSync(join(folders.work, 'a.txt'), 'no match here\n');
  writeFileSync(join(folders.work, '.gitignore'), 'ignored.txt\n');
  writeFileSync(join(folders.work, 'ignored.txt'), 'widget\n');
  seedSettings(folders, { workspace: { rootPath: folders.work, expandedNodes: [folders.work] } });
  app = await launchApp({ display: xvfb.display, folders });
  await app.waitFor(() => document.querySelectorAll('.tree-node.file-node').length >= 3, 20000);
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

/** What the panel shows: files with counts, the summary, and the toggles' states. */
const panel = () =>
  app.run(() => ({
    files: [...document.querySelectorAll('.find-file')].map((f) => [
      f.querySelector('.find-file-path').textContent,
      f.querySelector('.find-count').textContent,
    ]),
    rows: document.querySelectorAll('.search-result').length,
    summary: document.querySelector('.find-summary')?.textContent ?? null,
    patternError: document.querySelector('.find-error')?.textContent ?? null,
    running: !!document.querySelector('.search-status'),
    pressed: Object.fromEntries(
      ['find-match-case', 'find-whole-word', 'find-regex'].map((c) => [
        c,
        document.querySelector('.' + c)?.getAttribute('aria-pressed'),
      ]),
    ),
  }));

async function waitForPanel(predicate, what) {
  let last;
  await app
    .waitFor(
      () =>
        !document.querySelector('.search-status') &&
        (document.querySelector('.find-summary') ||
          document.querySelector('.find-error') ||
          /No results/.test(document.querySelector('.workspace-search-panel')?.textContent ?? '')),
      20000,
    )
    .catch(() => {});
  for (let tries = 0; tries < 200; tries++) {
    last = await panel();
    if (predicate(last)) return last;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`${what}: ${JSON.stringify(last)}`);
}

async function typeQuery(text) {
  pressKeys(xvfb.display, 'ctrl+shift+f');
  await app.waitFor(() => document.activeElement?.classList.contains('workspace-search-input'), 10000);
  pressKeys(xvfb.display, 'ctrl+a');
  xdotool(xvfb.display, 'type', '--delay', '20', text);
  await app.waitFor((t) => document.activeElement?.value === t, 10000, text);
}

/** Waits for the replace notice to match `pattern`, and says what it shows when it does not. */
async function waitForNotice(pattern) {
  await app
    .waitFor(
      (source) => new RegExp(source).test(document.querySelector('.find-notice')?.textContent ?? ''),
      20000,
      pattern.source,
    )
    .catch(async (error) => {
      assert.fail(
        `${error.message}; notice: ${await app.run(() => document.querySelector('.find-notice')?.textContent ?? null)}`,
      );
    });
}

async function setToggle(name, key, want) {
  const now = await app.run((c) => document.querySelector('.' + c).getAttribute('aria-pressed'), name);
  if (now !== String(want)) pressKeys(xvfb.display, key);
  await app.waitFor(
    (c, w) => document.querySelector('.' + c).getAttribute('aria-pressed') === w,
    10000,
    name,
    String(want),
  );
}

describe('find in files', () => {
  it('groups matches by file in the tree order, with counts and a summary, and leaves out ignored files', async () => {
    await typeQuery('widget');
    const shown = await waitForPanel((p) => p.files.length === 2, 'two files');
    assert.deepEqual(shown.files, [
      ['src/long.txt', '2'],
      ['b.txt', '3'],
    ]);
    assert.equal(shown.summary, '5 results in 2 files');
    assert.equal(shown.rows, 5);
  });

  it('toggles Match Case, Whole Word and Regular Expression with Alt+C, Alt+W and Alt+R', async () => {
    await setToggle('find-match-case', 'alt+c', true);
    let shown = await waitForPanel((p) => p.summary === '2 results in 1 file', 'case');
    assert.deepEqual(shown.files, [['b.txt', '2']]);
    await setToggle('find-match-case', 'alt+c', false);
    await setToggle('find-whole-word', 'alt+w', true);
    shown = await waitForPanel((p) => p.summary === '3 results in 2 files', 'whole word');
    assert.deepEqual(shown.files, [
      ['src/long.txt', '1'],
      ['b.txt', '2'],
    ]);
    await setToggle('find-whole-word', 'alt+w', false);
    await setToggle('find-regex', 'alt+r', true);
    await typeQuery('widget(s');
    shown = await waitForPanel((p) => p.patternError !== null, 'the pattern error');
    assert.equal(shown.patternError, 'missing ): widget(s');
    await typeQuery('widgets?\\b');
    shown = await waitForPanel((p) => p.patternError === null && p.summary === '5 results in 2 files', 'regex');
    assert.deepEqual(shown.pressed, { 'find-match-case': 'false', 'find-whole-word': 'false', 'find-regex': 'true' });
    await setToggle('find-regex', 'alt+r', false);
  });

  it('walks the results with the arrow keys and opens one with Enter, its match selected and in view', async () => {
    await typeQuery('widget');
    await waitForPanel((p) => p.summary === '5 results in 2 files', 'all again');
    pressKeys(xvfb.display, 'Down');
    await app.waitFor(() => document.activeElement?.classList.contains('find-results'), 10000);
    pressKeys(xvfb.display, 'Down');
    await app.waitFor(
      () =>
        [...document.querySelectorAll('.search-result')].findIndex(
          (r) => r.getAttribute('aria-selected') === 'true',
        ) === 1,
      10000,
    );
    pressKeys(xvfb.display, 'Return');
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'long.txt', 20000);
    await app.waitFor(() => {
      const input = document.querySelector('.monaco-editor textarea');
      return (
        input &&
        document.activeElement === input &&
        input.value.slice(input.selectionStart, input.selectionEnd) === 'Widget'
      );
    }, 20000);
    // The second match of line 200, "makeWidget"'s "Widget" (columns 24 to 30), not the first one
    // (11 to 17): the caret goes to the selection's end.
    pressKeys(xvfb.display, 'Right');
    await app
      .waitFor(() => /^Ln 200, Col 30$/.test(document.querySelector('.status-position')?.textContent ?? ''), 10000)
      .catch(async (error) =>
        assert.fail(
          `${error.message}; ${await app.run(() => [...document.querySelectorAll('.status-bar *, .statusbar *')].map((e) => e.className + '=' + e.textContent).join(' | '))}`,
        ),
      );
    assert.equal(
      await app.run(() =>
        [...document.querySelectorAll('.monaco-editor .view-line')].some((l) => l.textContent.includes('makeWidget')),
      ),
      true,
    );
  });

  it('replaces in files on disk and in open tabs, skips a file changed since the search, and undoes it all', async () => {
    writeFileSync(join(folders.work, 'c.txt'), 'gadget one\n');
    writeFileSync(join(folders.work, 'd.txt'), 'gadget two\n');
    await typeQuery('gadget');
    await waitForPanel((p) => p.summary === '2 results in 2 files', 'gadgets');
    await app.click(await app.driver.findElement('css selector', '.find-show-replace'));
    await app.click(await app.driver.findElement('css selector', '.find-replace-input'));
    xdotool(xvfb.display, 'type', '--delay', '20', 'gizmo');
    await app.waitFor(
      () => [...document.querySelectorAll('.find-new')].filter((n) => n.textContent === 'gizmo').length === 2,
      20000,
    );
    await waitForPanel((p) => !p.running, 'the preview');
    // Changed on disk after the search that shows the preview found it.
    writeFileSync(join(folders.work, 'd.txt'), 'gadget two, edited elsewhere\n');
    await app.click(await app.driver.findElement('css selector', '.find-replace-all'));
    await app.waitFor(
      () =>
        /Replace 2 matches in 2 files with “gizmo”\?/.test(document.querySelector('.find-confirm')?.textContent ?? ''),
      10000,
    );
    await app.click(await app.driver.findElement('css selector', '.find-confirm-replace'));
    await waitForNotice(/Replaced 1 match in 1 file\./);
    assert.equal(readFileSync(join(folders.work, 'c.txt'), 'utf8'), 'gizmo one\n');
    assert.equal(readFileSync(join(folders.work, 'd.txt'), 'utf8'), 'gadget two, edited elsewhere\n');
    const skipped = await app.run(() => [...document.querySelectorAll('.find-skipped li')].map((l) => l.textContent));
    assert.deepEqual(skipped, [`${join(folders.work, 'd.txt')}: The file has changed on disk.`]);

    await app.click(await app.driver.findElement('css selector', '.find-undo'));
    await waitForNotice(/Undid the replacement in 1 file\./);
    assert.equal(readFileSync(join(folders.work, 'c.txt'), 'utf8'), 'gadget one\n');
  });

  it('an open tab takes the replacement as one edit of its text and stays unsaved', async () => {
    // long.txt is open from the test before.
    await typeQuery('makeWidget');
    await waitForPanel((p) => p.summary === '1 result in 1 file', 'one');
    const replaceField = await app.driver.findElement('css selector', '.find-replace-input');
    await app.click(replaceField);
    pressKeys(xvfb.display, 'ctrl+a');
    xdotool(xvfb.display, 'type', '--delay', '20', 'buildWidget');
    await app.waitFor(() => document.querySelector('.find-new')?.textContent === 'buildWidget', 20000);
    await app.click(await app.driver.findElement('css selector', '.find-replace-one'));
    await waitForNotice(/Replaced 1 match in 1 file\./);
    await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'), 10000);
    await app.waitFor(
      () =>
        [...document.querySelectorAll('.monaco-editor .view-line')].some((l) =>
          l.textContent.includes('buildWidget()'),
        ),
      10000,
    );
    // Never saved behind the user's back.
    assert.equal(readFileSync(join(folders.work, 'src', 'long.txt'), 'utf8'), LONG);
    // One undo in the editor takes the whole replacement back.
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+z');
    await app.waitFor(
      () =>
        [...document.querySelectorAll('.monaco-editor .view-line')].some((l) => l.textContent.includes('makeWidget()')),
      10000,
    );
  });
});
