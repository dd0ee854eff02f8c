// The page's process killed under the editor: the window loads the page again at once and every
// unsaved document comes back from the journal; a page whose process ends a third time within a
// minute is not loaded again, the reason is shown, and its documents come back at the next start.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { isAlive, journalTexts, launchApp, scratchFolders, startXvfb, waitForExit } from '../lib/harness.mjs';
import { pressKeys, waitUntil, windowNames, xdotool } from '../lib/x11.mjs';

let xvfb;
let folders;
let app;
let notePath;
let journalFolder;
let typedAfterReload;

const journaled = () => journalTexts(journalFolder);
const tabLabels = () =>
  app.run(() => [...document.querySelectorAll('.tab .tab-label')].map((l) => l.textContent).sort());

// The editor shows a tab's text once that tab is active; Monaco draws on a later frame.
async function showsText(label, expected) {
  await app.run(
    (l) => [...document.querySelectorAll('.tab')].find((t) => t.querySelector('.tab-label').textContent === l).click(),
    label,
  );
  await app.waitFor(
    (want) =>
      [...document.querySelectorAll('.monaco-editor .view-lines .view-line')]
        .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
        .map((line) => line.textContent.replace(/\u00a0/g, ' '))
        .join('\n') === want,
    20000,
    expected,
  );
}

// Kills the page's process; answers once a new one has started, and how long that took. WebDriver's
// session ends with the page's process, so what follows is seen through the window and the journal.
async function killPageProcess() {
  const old = app.webProcessPid();
  assert.ok(old, 'found the page process');
  const killed = Date.now();
  process.kill(old, 'SIGKILL');
  await waitForExit(old);
  let fresh;
  assert.ok(
    await waitUntil(() => (fresh = app.webProcessPid()) !== undefined && fresh !== old, 20000),
    'a new page process started',
  );
  return Date.now() - killed;
}

// Types `mark` at the end of a document, through the window, until the journal shows one of `texts`
// with the mark after it; each try first chooses a tab with Alt+digit, taking `digits` in turn (none:
// the tab shown). The new page may still be loading when a try goes: its keys then land elsewhere in
// the document, or nowhere, and the restore may show another tab after the choice; a mark that landed
// elsewhere is undone.
async function typeAtEndOfTab(digits, mark, texts) {
  const ask = (...args) =>
    execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: xvfb.display }, encoding: 'utf8' });
  const [window] = ask('search', '--onlyvisible', '--class', 'com.kestrow.tessary').trim().split('\n');
  const geometry = ask('getwindowgeometry', '--shell', window);
  const size = Object.fromEntries([...geometry.matchAll(/(\w+)=(\d+)/g)].map((m) => [m[1], Number(m[2])]));
  // Low and to the right: in the editor below a short text, and clear of the welcome screen's
  // buttons should the page not have its tabs back yet.
  const [x, y] = [size.X + Math.round(size.WIDTH * 0.9), size.Y + Math.round(size.HEIGHT * 0.8)];
  const bodies = () => journaled().map((t) => t.slice(t.indexOf('}\n') + 2));
  for (let attempt = 0; attempt < 12; attempt++) {
    // A click first: the keys then reach the page wherever the focus was when the page came back.
    xdotool(xvfb.display, 'mousemove', String(x), String(y), 'click', '1');
    if (digits.length > 0) {
      pressKeys(xvfb.display, `alt+${digits[attempt % digits.length]}`);
      xdotool(xvfb.display, 'mousemove', String(x), String(y), 'click', '1');
    }
    pressKeys(xvfb.display, 'ctrl+End');
    xdotool(xvfb.display, 'type', mark);
    if (await waitUntil(() => bodies().some((t) => texts.some((text) => t === text + mark)), 8000)) return;
    // Landed before the end (the caret had not moved yet): taken back before the next try.
    if (bodies().some((t) => t.includes(mark))) {
      pressKeys(xvfb.display, 'ctrl+z');
      await waitUntil(() => !bodies().some((t) => t.includes(mark)), 8000);
    }
  }
  assert.fail(`no tab of ${JSON.stringify(digits)} took a key; journal ${JSON.stringify(journaled())}`);
}

// The journal's texts with the marks typed into them taken off, and those marks.
function textsAndMarks(marks) {
  const found = journaled().map((t) => t.slice(t.indexOf('}\n') + 2));
  return found
    .map((t) => {
      const trimmed = t.replace(new RegExp(`[${marks}]+$`), '');
      return [trimmed, t.slice(trimmed.length)];
    })
    .sort();
}

before(async () => {
  xvfb = await startXvfb();
  folders = scratchFolders();
  notePath = join(folders.work, 'note.txt');
  writeFileSync(notePath, 'saved line\n');
  journalFolder = join(folders.state, 'com.kestrow.tessary', 'recovery');
  app = await launchApp({ display: xvfb.display, folders, args: [notePath] });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

describe("the page's process ending", () => {
  it('loads the page again at once, with every unsaved document back from the journal', async () => {
    await app.waitFor(
      () => document.querySelector('.monaco-editor .view-lines')?.textContent.startsWith('saved'),
      30000,
    );
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+End');
    xdotool(xvfb.display, 'type', '--delay', '30', 'typed in note');
    await app.waitFor(
      () => document.querySelector('.monaco-editor .view-lines').textContent.includes('typed\u00a0in\u00a0note'),
      10000,
    );
    await app.run(() => document.querySelector('.new-tab-button').click());
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'untitled', 10000);
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    xdotool(xvfb.display, 'type', '--delay', '30', 'draft text');
    await app.waitFor(
      () => document.querySelector('.monaco-editor .view-lines').textContent.includes('draft\u00a0text'),
      10000,
    );
    assert.ok(
      await waitUntil(
        () =>
          journaled().some((t) => t.endsWith('\ndraft text')) &&
          journaled().some((t) => t.endsWith('\nsaved line\ntyped in note')),
        10000,
      ),
      `both texts journaled, have ${JSON.stringify(journaled())}`,
    );

    const ms = await killPageProcess();
    console.log(`# a new page process started ${ms} ms after the kill`);
    // Each of the two tabs is back with its text: a key typed at its end lands after that text.
    // Which tab the first mark reached depends on whether the first Alt+1 came before the tabs
    // were back; the second goes to whichever tab holds the other document.
    const texts = ['draft text', 'saved line\ntyped in note'];
    await typeAtEndOfTab([1], '1', texts);
    const first = textsAndMarks('1').find(([, mark]) => mark === '1')[0];
    await typeAtEndOfTab(
      [2, 1],
      '2',
      texts.filter((text) => text !== first),
    );
    const back = textsAndMarks('12');
    assert.deepEqual(
      back.map(([text]) => text),
      ['draft text', 'saved line\ntyped in note'],
    );
    assert.deepEqual(back.map(([, mark]) => mark).sort(), ['1', '2']);
    typedAfterReload = back;
    assert.equal(readFileSync(notePath, 'utf8'), 'saved line\n');
  });

  it('shows the reason instead of loading the page a third time within a minute, and the documents come back at the next start', async () => {
    await killPageProcess();
    // Killed while WebKit still launches it, a page's process takes the editor with it (WebKit
    // aborts when the process it started never tells its id): the page is let load first, which
    // a key reaching the journal shows.
    await typeAtEndOfTab(
      [],
      '3',
      typedAfterReload.map(([text, mark]) => text + mark),
    );
    typedAfterReload = textsAndMarks('123');
    const editor = app.editorPid();
    const last = app.webProcessPid();
    process.kill(last, 'SIGKILL');
    assert.ok(
      await waitUntil(() => windowNames(xvfb.display).includes('Page Stopped'), 20000),
      `windows: ${windowNames(xvfb.display).join(', ')}`,
    );
    assert.equal(app.webProcessPid(), undefined, 'no page was loaded again');
    // Its first button, Quit.
    const env = { ...process.env, DISPLAY: xvfb.display };
    const [dialog] = execFileSync('xdotool', ['search', '--name', '^Page Stopped$'], { env, encoding: 'utf8' })
      .trim()
      .split('\n');
    const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', dialog], { env, encoding: 'utf8' });
    const value = (key) => Number(new RegExp(`^${key}=(\\d+)`, 'm').exec(geometry)[1]);
    const [x, y] = [value('X') + Math.round(value('WIDTH') * 0.25), value('Y') + value('HEIGHT') - 12];
    assert.ok(
      await waitUntil(() => {
        if (isAlive(editor)) xdotool(xvfb.display, 'mousemove', String(x), String(y), 'click', '1');
        return !isAlive(editor);
      }, 20000),
      'the editor ended',
    );
    await app.quit();
    assert.equal(readFileSync(notePath, 'utf8'), 'saved line\n');

    app = await launchApp({ display: xvfb.display, folders });
    await app.waitFor(() => document.querySelectorAll('.tab').length === 2, 30000);
    assert.deepEqual(await tabLabels(), ['note.txt', 'untitled']);
    await app.waitFor(() => document.querySelectorAll('.tab .tab-dirty').length === 2, 20000);
    const [[draft, draftMark], [note, noteMark]] = typedAfterReload;
    await showsText('untitled', draft + draftMark);
    await showsText('note.txt', note + noteMark);
  });
});
