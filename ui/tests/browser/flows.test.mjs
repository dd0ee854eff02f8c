import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  editorText,
  fake,
  openFromMenu,
  openPage,
  pauseClock,
  pollUntil,
  settle,
  startBrowser,
  stopBrowser,
  waitForEditor,
} from './harness.mjs';

before(startBrowser);
after(stopBrowser);

const FILES = {
  '/w/notes.txt': 'first line\nsecond line\n',
  '/w/lib.h': 'int x;\n',
  '/w/Dockerfile': 'FROM debian\n',
  '/w/bad.json': '{\n  "a": 1,\n}\n',
};

const recentSeed = (extra = {}) => ({
  files: FILES,
  settings: { recentFiles: ['/w/notes.txt', '/w/lib.h', '/w/Dockerfile', '/w/bad.json'], ...extra },
});

async function openRecent(page, name) {
  await page.click(`.recent-main:has(strong:text-is("${name}"))`);
  await waitForEditor(page);
  await page.waitForSelector(`.tab.active .tab-label:text-is("${name}")`);
}

/** Monaco draws on the next animation frame: poll until the text shows. */
async function expectEditorText(page, expected) {
  await pollUntil(async () => (await editorText(page)) === expected).catch(() => {});
  assert.equal(await editorText(page), expected);
}

/** Two animation frames: whatever the editor's model holds is drawn by then. */
const nextFrames = (page) =>
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

const statusTexts = (page) =>
  page.$$eval('.status-bar > span, .status-bar > button', (items) => items.map((s) => s.textContent));

describe('documents in the page', () => {
  it('opens a recent file, marks edits, saves with Ctrl+S and leaves no mark', async () => {
    const page = await openPage(recentSeed());
    await openRecent(page, 'notes.txt');
    assert.deepEqual(await statusTexts(page), [
      '/w/notes.txt',
      'Ln 1, Col 1',
      'plaintext',
      'Spaces: 2',
      'UTF-8',
      'LF',
      'Manual save',
      'Ember Dark',
    ]);
    assert.match(await page.getAttribute('.tab.active', 'class'), /\bpreview\b/);

    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await page.waitForSelector('.tab.active .tab-dirty');
    assert.doesNotMatch(await page.getAttribute('.tab.active', 'class'), /\bpreview\b/);

    await page.keyboard.press('Control+s');
    await page.waitForSelector('.tab.active .tab-dirty', { state: 'detached' });
    assert.equal(await fake(page, () => window.__FAKE_HOST__.files.get('/w/notes.txt')), 'first line!\nsecond line\n');
    assert.equal(
      (await fake(page, () => window.__FAKE_HOST__.settings.recentFiles))?.[0] ?? '/w/notes.txt',
      '/w/notes.txt',
    );
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('typing copies no whole text out of the editor per key; undoing back to the saved text clears the mark', async () => {
    const page = await openPage(recentSeed());
    await openRecent(page, 'notes.txt');
    // From here on, every copy of a model's whole text is counted.
    await page.evaluate(() => {
      const proto = Object.getPrototypeOf(window.__VELLIX_MONACO__.editor.getModels()[0]);
      const original = proto.getValue;
      window.__wholeTextCopies = 0;
      proto.getValue = function (...args) {
        window.__wholeTextCopies += 1;
        return original.apply(this, args);
      };
    });
    const copies = () => page.evaluate(() => window.__wholeTextCopies);
    const typed = 'one two three four five six seven eight nine ten';
    const started = Date.now();
    await page.keyboard.press('End');
    await page.keyboard.type(typed);
    // The mark shows once the tab's record has heard of the edits.
    await page.waitForSelector('.tab.active .tab-dirty');
    // The recovery journal takes the text at most once a second, however fast the keys come.
    const seconds = Math.ceil((Date.now() - started) / 1000);
    assert.ok((await copies()) <= seconds + 1, `${await copies()} copies in ${seconds} s for ${typed.length} keys`);

    // Undo takes a word or so at a time.
    for (
      let presses = 0;
      presses < typed.length && (await editorText(page)) !== 'first line\nsecond line\n';
      presses += 1
    ) {
      await page.keyboard.press('Control+z');
      await nextFrames(page);
    }
    await page.waitForSelector('.tab.active .tab-dirty', { state: 'detached' });
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('!');
    await page.keyboard.press('Control+s');
    await page.waitForSelector('.tab.active .tab-dirty', { state: 'detached' });
    assert.equal(await fake(page, () => window.__FAKE_HOST__.files.get('/w/notes.txt')), '!first line\nsecond line\n');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('detects languages by the component registry and runs the JSON worker', async () => {
    const page = await openPage(recentSeed());
    for (const [name, language] of [
      ['lib.h', 'c'],
      ['Dockerfile', 'dockerfile'],
      ['bad.json', 'json'],
    ]) {
      await page.click('.tab.active .tab-close').catch(() => {});
      await page.waitForSelector('.welcome-state');
      await openRecent(page, name);
      assert.equal((await statusTexts(page))[2], language);
    }
    await page.waitForSelector('.monaco-editor .squiggly-error', { timeout: 60000 });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('Save As names an untitled document by the dialog and starts a fresh undo history', async () => {
    const page = await openPage({ files: FILES, settings: { workspace: { rootPath: '/w', expandedNodes: ['/w'] } } });
    await page.click('.new-tab-button');
    await waitForEditor(page);
    assert.equal(await page.textContent('.tab.active .tab-label'), 'untitled');
    await page.keyboard.type('draft text');
    await fake(page, () => {
      window.__FAKE_HOST__.saveDialogAnswers.push('/w/draft.ts');
      window.__FAKE_HOST__.emit('native-menu-command', 'native.save-as');
    });
    await page.waitForSelector('.tab.active[title="/w/draft.ts"]');
    assert.deepEqual(await fake(page, () => window.__FAKE_HOST__.saveDialogDefaults), ['/w/untitled']);
    assert.equal(await fake(page, () => window.__FAKE_HOST__.files.get('/w/draft.ts')), 'draft text');
    assert.equal((await statusTexts(page))[2], 'typescript');
    await page.keyboard.press('Control+z');
    await nextFrames(page);
    assert.equal(await editorText(page), 'draft text');
    assert.equal(await page.$('.tab.active .tab-dirty'), null);
    await page.close();
  });

  it('autosaves 570 ms after the last keystroke: 120 ms to the tab record, then the 450 ms wait', async () => {
    const page = await openPage(recentSeed({ autosave: true }), { clock: true });
    await openRecent(page, 'notes.txt');
    assert.equal(await page.textContent('.status-save-mode'), 'Autosave on');
    await pauseClock(page);
    await page.keyboard.press('End');
    await page.keyboard.type('abc');
    const typedAt = await page.evaluate(() => performance.now());
    await settle(page);
    await page.clock.runFor(569);
    await settle(page);
    assert.deepEqual(await fake(page, () => window.__FAKE_HOST__.writes()), []);
    await page.clock.runFor(1);
    await pollUntil(() => fake(page, () => window.__FAKE_HOST__.writes().length > 0));
    const [write] = await fake(page, () => window.__FAKE_HOST__.writes());
    assert.equal(write.at - typedAt, 570);
    assert.equal(write.args.content, 'first lineabc\nsecond line\n');
    await page.clock.resume();
    await page.waitForSelector('.tab.active .tab-dirty', { state: 'detached' });
    await page.close();
  });

  for (const answer of ['Save', "Don't Save", 'Cancel']) {
    it(`the close prompt's "${answer}"`, async () => {
      const page = await openPage(recentSeed());
      await openRecent(page, 'notes.txt');
      await page.keyboard.press('End');
      await page.keyboard.type('?');
      await page.waitForSelector('.tab.active .tab-dirty');
      await page.click('.tab.active .tab-close');
      await page.waitForSelector('.modal-overlay .confirm-dialog');
      assert.equal(
        await page.textContent('.confirm-dialog h2'),
        'Do you want to save the changes you made to notes.txt?',
      );
      assert.equal(await page.textContent('.confirm-dialog p'), "Your changes will be lost if you don't save them.");
      assert.deepEqual(await page.$$eval('.confirm-dialog button', (b) => b.map((x) => x.textContent)), [
        'Save',
        "Don't Save",
        'Cancel',
      ]);
      await page.click(`.confirm-dialog button:text-is("${answer}")`);
      await page.waitForSelector('.modal-overlay', { state: 'detached' });
      const onDisk = await fake(page, () => window.__FAKE_HOST__.files.get('/w/notes.txt'));
      const tabs = await page.$$eval('.tab', (t) => t.length);
      if (answer === 'Cancel') {
        assert.equal(tabs, 1);
        assert.equal(onDisk, FILES['/w/notes.txt']);
      } else {
        assert.equal(tabs, 0);
        assert.equal(onDisk, answer === 'Save' ? 'first line?\nsecond line\n' : FILES['/w/notes.txt']);
        // Opened again, the file shows as on disk, never the discarded edits.
        await openRecent(page, 'notes.txt');
        assert.equal((await editorText(page)).split('\n')[0], answer === 'Save' ? 'first line?' : 'first line');
      }
      await page.close();
    });
  }

  it('a window close with two dirty tabs asks about each in tab order, then closes', async () => {
    const page = await openPage(recentSeed());
    for (const name of ['notes.txt', 'lib.h']) {
      await openFromMenu(page, `/w/${name}`);
      await page.keyboard.type('*');
      await page.waitForSelector('.tab.active .tab-dirty');
    }
    await fake(page, () => window.__FAKE_HOST__.requestClose());
    await page.waitForSelector('.confirm-dialog');
    assert.match(await page.textContent('.confirm-dialog h2'), /notes\.txt\?$/);
    await page.click('.confirm-dialog button:text-is("Save")');
    await pollUntil(async () => (await page.textContent('.confirm-dialog h2').catch(() => ''))?.endsWith('lib.h?'));
    assert.equal(await fake(page, () => window.__FAKE_HOST__.destroyed), false);
    await page.click(`.confirm-dialog button:text-is("Don't Save")`);
    await pollUntil(() => fake(page, () => window.__FAKE_HOST__.destroyed));
    assert.equal(await fake(page, () => window.__FAKE_HOST__.files.get('/w/notes.txt')), '*first line\nsecond line\n');
    assert.equal(await fake(page, () => window.__FAKE_HOST__.files.get('/w/lib.h')), 'int x;\n');
    await page.close();
  });

  it('typing over a selection replaces it as one undo step, by key and by text input; a bracket surrounds it', async () => {
    const page = await openPage({ files: { '/w/t.txt': 'abcd\nefgh' } });
    await openFromMenu(page, '/w/t.txt');
    for (const [typed, expected, position] of [
      ['X', 'aXd\nefgh', 'Ln 1, Col 3'],
      ['(', 'a(bc)d\nefgh', null],
    ]) {
      await page.keyboard.press('Control+Home');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Shift+ArrowRight');
      await page.keyboard.press('Shift+ArrowRight');
      await page.keyboard.type(typed);
      await expectEditorText(page, expected);
      // Surrounded, the text stays selected, and the position shown is the one before it.
      if (position) await pollUntil(async () => (await statusTexts(page))[1] === position);
      await page.keyboard.press('Control+z');
      await expectEditorText(page, 'abcd\nefgh');
    }

    // From the end of line 1 into line 2, through text input rather than a key.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('End');
    await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.insertText('Z');
    await expectEditorText(page, 'abcdZ');
    await pollUntil(async () => (await statusTexts(page))[1] === 'Ln 1, Col 6');
    await page.keyboard.press('Control+z');
    await expectEditorText(page, 'abcd\nefgh');
    await page.close();
  });

  it('one menu choice runs once however often the subscription was renewed', async () => {
    const page = await openPage({ files: FILES });
    for (const path of ['/w/notes.txt', '/w/lib.h']) await openFromMenu(page, path);
    await page.click('.tab:first-child');
    await fake(page, () => window.__FAKE_HOST__.emit('native-menu-command', 'native.new-file'));
    await page.waitForSelector('.tab.active .tab-label:text-is("untitled")');
    assert.equal(await page.$$eval('.tab', (tabs) => tabs.length), 3);
    assert.equal(await fake(page, () => window.__FAKE_HOST__.listenerCount('native-menu-command')), 1);
    // A middle-button click closes a tab; the last remaining tab becomes active.
    await page.click('.tab.active', { button: 'middle' });
    await page.waitForSelector('.tab-label:text-is("untitled")', { state: 'detached' });
    assert.equal(await page.getAttribute('.tab.active', 'title'), '/w/lib.h');
    await page.close();
  });
});

describe('schemes', () => {
  const colour = (page, selector, property) => page.$eval(selector, (el, p) => getComputedStyle(el)[p], property);

  for (const [theme, pageClass, editorBackground, label, statusBackground] of [
    ['ember', 'theme-ember', 'rgb(40, 41, 35)', 'Ember Dark', 'rgb(48, 48, 48)'],
    ['paper', 'theme-paper', 'rgb(251, 247, 241)', 'Paper Light', 'rgb(239, 229, 216)'],
    ['solar', 'theme-solar', 'rgb(40, 41, 35)', '', 'rgb(48, 48, 48)'],
  ]) {
    it(`${theme}: page, editor and status bar`, async () => {
      const page = await openPage(recentSeed({ theme }));
      await openRecent(page, 'notes.txt');
      assert.match(await page.getAttribute('.app-shell', 'class'), new RegExp(`\\b${pageClass}\\b`));
      await pollUntil(
        async () =>
          (await colour(page, '.monaco-editor .monaco-editor-background', 'backgroundColor')) === editorBackground,
      );
      assert.equal(await colour(page, '.status-bar', 'backgroundColor'), statusBackground);
      assert.equal(await page.textContent('.status-theme'), label);
      await page.close();
    });
  }
});

describe('without a host', () => {
  it('starts with defaults on the welcome screen and reports file operations as page errors', async () => {
    const page = await openPage(null);
    await page.waitForSelector('.welcome-state');
    assert.equal(await page.$('.recent-list'), null);
    await page.click('.welcome-actions button:text-is("Open File")');
    await page.waitForSelector('.open-error');
    assert.equal(await page.textContent('.open-error'), 'Error: The desktop runtime is not available.');
    await page.click('.open-error');
    await page.waitForSelector('.open-error', { state: 'detached' });
    await page.close();
  });

  it('a missing recent file leaves the list silently; a missing other file is reported', async () => {
    const page = await openPage({ files: {}, settings: { recentFiles: ['/w/gone.txt'] } });
    await page.click('.recent-main');
    await page.waitForSelector('.recent-list', { state: 'detached' });
    assert.equal(await page.$('.open-error'), null);
    await fake(page, () => {
      window.__FAKE_HOST__.openDialogAnswers.push('/w/also-gone.txt');
      window.__FAKE_HOST__.emit('native-menu-command', 'native.open-file');
    });
    await page.waitForSelector('.open-error');
    assert.equal(await page.textContent('.open-error'), 'also-gone.txt: No such file or directory (os error 2)');
    await page.close();
  });
});
