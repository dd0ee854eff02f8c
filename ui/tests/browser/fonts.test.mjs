import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, pollUntil, startBrowser, stopBrowser, waitForEditor } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

describe('the editor face', () => {
  it("is the bundled face, loaded from the page's own assets", async () => {
    const page = await openPage({ files: { '/w/a.txt': 'text\n' }, settings: { recentFiles: ['/w/a.txt'] } });
    const fontRequests = [];
    page.on('requestfinished', (request) => {
      if (/\.ttf$/.test(new URL(request.url()).pathname)) fontRequests.push(request.url());
    });
    await page.click('.recent-main');
    await waitForEditor(page);
    await pollUntil(() =>
      page.evaluate(() =>
        [...document.fonts].some(
          (face) => face.family.replace(/"/g, '') === 'JetBrains Mono' && face.status === 'loaded',
        ),
      ),
    );
    assert.match(
      await page.$eval('.monaco-editor .view-lines', (lines) => getComputedStyle(lines).fontFamily),
      /^"JetBrains Mono", monospace\b/,
    );
    assert.ok(fontRequests.length > 0 && fontRequests.every((url) => url.includes('/assets/')), fontRequests.join(' '));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('is not measured again for a document opened after its face has loaded', async () => {
    const page = await openPage({
      files: { '/w/a.txt': 'text\n', '/w/b.txt': 'more\n' },
      settings: { recentFiles: ['/w/b.txt', '/w/a.txt'] },
    });
    const faceLoaded = () =>
      page.evaluate(() =>
        [...document.fonts].some(
          (face) => face.family.replace(/"/g, '') === 'JetBrains Mono' && face.status === 'loaded',
        ),
      );
    await page.click('.recent-main >> nth=1');
    await waitForEditor(page);
    await pollUntil(faceLoaded);
    const font = await page.$eval(
      '.monaco-editor .view-lines',
      (lines) => `${getComputedStyle(lines).fontSize} ${getComputedStyle(lines).fontFamily}`,
    );
    await page.evaluate((face) => document.fonts.load(face), font);
    await page.click('.tab.active .tab-close');
    await page.waitForSelector('.recent-main');

    // Measuring again makes every editor lay itself out again before it shows its first line.
    await page.evaluate(() => {
      const editorApi = window.__VELLIX_MONACO__.editor;
      const own = editorApi.remeasureFonts;
      window.__remeasured = 0;
      editorApi.remeasureFonts = () => {
        window.__remeasured += 1;
        own();
      };
    });
    await page.click('.recent-main >> nth=0');
    await waitForEditor(page);
    // Asked after the page's own wait for the face, so answered after it.
    await page.evaluate((face) => document.fonts.load(face), font);
    assert.equal(await page.evaluate(() => window.__remeasured), 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
