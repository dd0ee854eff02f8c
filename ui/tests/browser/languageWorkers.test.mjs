import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openFromMenu, openPage, pollUntil, startBrowser, stopBrowser } from './harness.mjs';

before(startBrowser);
after(stopBrowser);

const FILES = {
  '/w/a.ts': 'export const a: number = 1;\n',
  '/w/b.ts': 'export const b: string = "b";\n',
  '/w/c.json': '{ "c": [1, 2, 3] }\n',
  '/w/notes.txt': 'plain words\n',
};
const marks = (page) => page.evaluate(() => performance.getEntriesByType('mark').map((m) => m.name));
const has = async (page, name) => (await marks(page)).includes(name);
const closeTab = (page, path) => page.click(`.tab[title="${path}"] .tab-close`);

describe("the language services' workers", () => {
  it('start with the first document of their language and stop when its last one closes', async () => {
    const page = await openPage({ files: FILES, settings: { recentFiles: [] } });
    await openFromMenu(page, '/w/notes.txt');
    await openFromMenu(page, '/w/a.ts');
    await openFromMenu(page, '/w/b.ts');
    await openFromMenu(page, '/w/c.json');
    await pollUntil(() => has(page, 'vellix:worker-answered:typescript'), { timeout: 30000 });
    await pollUntil(() => has(page, 'vellix:worker-answered:json'), { timeout: 30000 });

    // One script closed, one still open: the script worker stays.
    await closeTab(page, '/w/a.ts');
    await page.waitForSelector('.tab[title="/w/a.ts"]', { state: 'detached' });
    await closeTab(page, '/w/c.json');
    await pollUntil(() => has(page, 'vellix:worker-stopped:json'));
    assert.equal(await has(page, 'vellix:worker-stopped:typescript'), false);

    await closeTab(page, '/w/b.ts');
    await pollUntil(() => has(page, 'vellix:worker-stopped:typescript'));

    // Opened again, the language has its worker again.
    await page.evaluate(() => performance.clearMarks('vellix:worker-answered:json'));
    await openFromMenu(page, '/w/c.json');
    await pollUntil(() => has(page, 'vellix:worker-answered:json'), { timeout: 30000 });
    assert.deepEqual(page.errors, []);
  });
});
