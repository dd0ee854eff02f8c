import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openFromMenu, openPage, pollUntil, startBrowser, stopBrowser, waitForEditor } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

const TEXT = Array.from({ length: 40 }, (_, i) => `line ${i + 1} of the text`).join('\n');

// Each line the editor shows, by its place on screen, against the model's line at that place:
// a line element left behind or drawn twice shows here.
const shownAgainstModel = (page) =>
  page.evaluate(() => {
    const editor = window.__VELLIX_MONACO__.editor.getEditors()[0];
    const model = editor.getModel();
    const elements = [...document.querySelectorAll('.monaco-editor .view-lines .view-line')];
    const shown = elements
      .map((element) => ({ top: element.getBoundingClientRect().top, text: element.textContent.replace(/\u00a0/g, ' ') }))
      .sort((a, b) => a.top - b.top);
    const tops = new Set(shown.map((line) => line.top));
    const first = editor.getVisibleRanges()[0].startLineNumber;
    const wrong = shown
      .map((line, i) => ({ ...line, want: model.getLineContent(first + i) }))
      .filter((line) => line.text !== line.want);
    return { elements: elements.length, distinctTops: tops.size, wrong };
  });

const lineElement = (page, text) =>
  page.evaluateHandle(
    (wanted) =>
      [...document.querySelectorAll('.monaco-editor .view-line')].find(
        (line) => line.textContent.replace(/\u00a0/g, ' ') === wanted,
      ),
    text,
  );

describe('line rendering', () => {
  it('updates a typed line in its own element, and every shown line matches the text', async () => {
    const page = await openPage({ files: { '/w/lines.txt': TEXT }, settings: { recentFiles: [] } });
    await openFromMenu(page, '/w/lines.txt');
    await waitForEditor(page);
    await pollUntil(async () => (await page.$$('.monaco-editor .view-line')).length > 20);

    const before = await lineElement(page, 'line 3 of the text');
    await page.evaluate(() => {
      const editor = window.__VELLIX_MONACO__.editor.getEditors()[0];
      editor.setPosition({ lineNumber: 3, column: 5 });
      editor.focus();
    });
    await page.keyboard.type('X');
    await pollUntil(async () => (await lineElement(page, 'lineX 3 of the text').then((h) => h.jsonValue())) != null);
    const after = await lineElement(page, 'lineX 3 of the text');
    assert.equal(await page.evaluate(([a, b]) => a === b, [before, after]), true, 'the line kept its element');

    // Edits of every kind that render lines again: several carets, a new line, a deletion across
    // lines, undo and redo. After each, the shown lines are the text's.
    const steps = [
      async () => {
        await page.evaluate(() => {
          const editor = window.__VELLIX_MONACO__.editor.getEditors()[0];
          const { Selection } = window.__VELLIX_MONACO__;
          editor.setSelections([new Selection(5, 1, 5, 1), new Selection(6, 1, 6, 1), new Selection(7, 1, 7, 1)]);
        });
        await page.keyboard.type('ab');
      },
      () => page.keyboard.press('Enter'),
      async () => {
        await page.evaluate(() => {
          const editor = window.__VELLIX_MONACO__.editor.getEditors()[0];
          editor.setSelection({ startLineNumber: 2, startColumn: 3, endLineNumber: 9, endColumn: 2 });
        });
        await page.keyboard.press('Backspace');
      },
      () => page.keyboard.press('Control+z'),
      () => page.keyboard.press('Control+z'),
      () => page.keyboard.press('Control+Shift+z'),
    ];
    for (const [i, step] of steps.entries()) {
      await step();
      // Drawn at the next frame: wait until what is shown agrees, and say what differs if never.
      let last;
      await pollUntil(async () => {
        last = await shownAgainstModel(page);
        return last.wrong.length === 0 && last.elements === last.distinctTops;
      }).catch(() => assert.fail(`after step ${i + 1}: ${JSON.stringify(last)}`));
    }
  });
});
