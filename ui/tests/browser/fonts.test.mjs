import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, pollUntil, startBrowser, stopBrowser, waitForEditor } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

describe('the editor face', () => {
  it('is the bundled face, loaded from the page\'s own assets', async () => {
    const page = await openPage({ files: { '/w/a.txt': 'text\n' }, settings: { recentFiles: ['/w/a.txt'] } });
    const fontRequests = [];
    page.on('requestfinished', (request) => {
      if (/\.ttf$/.test(new URL(request.url()).pathname)) fontRequests.push(request.url());
    });
    await page.click('.recent-main');
    await waitForEditor(page);
    await pollUntil(() =>
      page.evaluate(() => [...document.fonts].some((face) => face.family.replace(/"/g, '') === 'JetBrains Mono' && face.status === 'loaded')),
    );
    assert.match(await page.$eval('.monaco-editor .view-lines', (lines) => getComputedStyle(lines).fontFamily), /^"JetBrains Mono", monospace\b/);
    assert.ok(fontRequests.length > 0 && fontRequests.every((url) => url.includes('/assets/')), fontRequests.join(' '));
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
