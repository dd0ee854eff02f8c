// Documents of several megabytes in the real window: the text reaches the editor in parts while
// it is read, and what the editor holds, shows and saves is the file's text, byte for byte, even
// where a part ends between the two characters of a line break or inside a character; closing
// them gives the page's memory back within seconds.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PATIENCE_MS, launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { pressKeys, xdotool } from '../lib/x11.mjs';

const MiB = 1024 * 1024;
let xvfb;
let app;
let bigPath;
let bigText;
let nulPath;
let nulText;

/**
 * Lines of CR LF and of two-, three- and four-byte characters, laid out so that each of the host's
 * 1 MiB parts ends in a different place: between CR and LF, just before a four-byte character
 * (which the host keeps whole), and inside a plain line. It starts with a byte order mark, which
 * the editor keeps apart from the text and a save writes back.
 */
function partBoundaryText() {
  const line = 'const wörd = "ünïcödé € \u{1F642}";\r\n';
  const chunks = ['\uFEFF'];
  let bytes = 3;
  const fill = (upTo) => {
    while (bytes + Buffer.byteLength(line) <= upTo) {
      chunks.push(line);
      bytes += Buffer.byteLength(line);
    }
    const pad = 'x'.repeat(upTo - bytes);
    chunks.push(pad);
    bytes += pad.length;
  };
  fill(MiB - 1);
  chunks.push('\r\n'); // CR is the last byte of the first part
  bytes += 2;
  fill(2 * MiB - 2);
  chunks.push('\u{1F642}\r\n'); // a four-byte character across the second part's end
  bytes += 6;
  fill(3 * MiB + 100);
  chunks.push('\r\nlast line\r\n');
  return chunks.join('');
}

before(async () => {
  xvfb = await startXvfb();
  const folders = scratchFolders();
  writeFileSync(join(folders.work, 'small.txt'), 'small\n');
  bigPath = join(folders.work, 'big.js');
  bigText = partBoundaryText();
  writeFileSync(bigPath, bigText);
  // A NUL character past the start looked at for binary files: such a file opens, so it must save too.
  nulPath = join(folders.work, 'nul.txt');
  nulText = `\uFEFF${'x'.repeat(16 * 1024)}\u0000\n${'line\n'.repeat(60000)}`;
  writeFileSync(nulPath, nulText);
  const line = 'export function handler(request) { return request.body ?? "nothing"; }\n';
  for (const name of ['one.js', 'two.js', 'three.js'])
    writeFileSync(join(folders.work, name), line.repeat(Math.floor((9 * MiB) / line.length)));
  seedSettings(folders, { workspace: { rootPath: folders.work, expandedNodes: [folders.work] } });
  app = await launchApp({ display: xvfb.display, folders });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const clickRow = (name) =>
  app.run(
    (n) =>
      [...document.querySelectorAll('.workspace-tree .file-node')]
        .find((r) => r.querySelector('.tree-name').textContent === n)
        .click(),
    name,
  );

// A digest of the editor's text for `path`, and of the same text computed here.
const digest = (text) => [...text].reduce((sum, c) => (sum * 31 + c.codePointAt(0)) % 1000000007, 7);
const modelDigest = (path) =>
  app.run((p) => {
    const model = window.__VELLIX_MONACO__.editor.getModels().find((m) => m.uri.path === p);
    if (!model) return null;
    const text = model.getValue();
    return {
      length: text.length,
      lines: model.getLineCount(),
      digest: [...text].reduce((sum, c) => (sum * 31 + c.codePointAt(0)) % 1000000007, 7),
    };
  }, path);

// Types "top " at the start of the active document in the real window and saves it with Ctrl+S.
async function typeAtTopAndSave() {
  await app.run(() => document.querySelector('.monaco-editor textarea').focus());
  xdotool(xvfb.display, 'mousemove', '700', '500');
  pressKeys(xvfb.display, 'ctrl+Home');
  xdotool(xvfb.display, 'type', '--delay', '30', 'top ');
  await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'), PATIENCE_MS);
  pressKeys(xvfb.display, 'ctrl+s');
  await app.waitFor(() => !document.querySelector('.tab.active .tab-dirty'), PATIENCE_MS);
}

describe('a document of several megabytes', () => {
  it("opens with exactly the file's text once the editor is loaded", async () => {
    await app.waitFor(() => document.querySelectorAll('.workspace-tree .file-node').length >= 2, PATIENCE_MS);
    // The editor's code loads with the first document; the next one arrives in parts.
    await clickRow('small.txt');
    await app.waitFor(() => !!document.querySelector('.monaco-editor .view-line'), PATIENCE_MS);
    await clickRow('big.js');
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'big.js', PATIENCE_MS);
    await app.waitFor(
      () => [...document.querySelectorAll('.monaco-editor .view-line')].some((l) => l.textContent.startsWith('const')),
      PATIENCE_MS,
    );
    // The model holds the text without its byte order mark.
    const text = bigText.slice(1);
    assert.deepEqual(await modelDigest(bigPath), {
      length: text.length,
      lines: text.split('\r\n').length,
      digest: digest(text),
    });
  });

  it('saves typed text with it, byte for byte', async () => {
    await typeAtTopAndSave();
    assert.ok(
      readFileSync(bigPath).equals(Buffer.from(`\uFEFFtop ${bigText.slice(1)}`)),
      'the saved file differs from the text typed into the file read',
    );
  });

  it('saves one holding a NUL character, with its byte order mark, byte for byte', async () => {
    await app.waitFor(
      () => [...document.querySelectorAll('.workspace-tree .tree-name')].some((n) => n.textContent === 'nul.txt'),
      PATIENCE_MS,
    );
    await clickRow('nul.txt');
    await app.waitFor(() => document.querySelector('.tab.active .tab-label')?.textContent === 'nul.txt', PATIENCE_MS);
    await app.waitFor(
      () => [...document.querySelectorAll('.monaco-editor .view-line')].some((l) => l.textContent.startsWith('xxx')),
      PATIENCE_MS,
    );
    await typeAtTopAndSave();
    assert.ok(
      readFileSync(nulPath).equals(Buffer.from(`\uFEFFtop ${nulText.slice(1)}`)),
      'the saved file differs from the text typed into the file read',
    );
  });
});

describe('closing large documents', () => {
  const webPss = () => {
    const pid = app.descendants().find((p) => {
      try {
        return readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces');
      } catch {
        return false;
      }
    });
    return Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]) / 1024;
  };
  // The page's memory once it stops moving by more than 2 MiB a second.
  const steadyPss = async () => {
    let last = webPss();
    for (let i = 0; i < 30; i += 1) {
      await sleep(1000);
      const now = webPss();
      if (Math.abs(now - last) < 2) return now;
      last = now;
    }
    return last;
  };
  const closeAll = async () => {
    await app.run(() => {
      for (const close of document.querySelectorAll('.tab-close')) close.click();
    });
    await app.waitFor(() => !document.querySelector('.tab'), PATIENCE_MS);
  };

  it('gives their memory back within seconds, without waiting for the page to pass its limit', async () => {
    await closeAll();
    const before = await steadyPss();
    for (const name of ['one.js', 'two.js', 'three.js']) {
      // A double click keeps each one in a tab of its own.
      await app.run((n) => {
        const row = [...document.querySelectorAll('.workspace-tree .file-node')].find(
          (r) => r.querySelector('.tree-name').textContent === n,
        );
        row.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
        row.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 2 }));
      }, name);
      await app.waitFor((n) => document.querySelector('.tab.active .tab-label')?.textContent === n, PATIENCE_MS, name);
    }
    assert.equal(await app.run(() => document.querySelectorAll('.tab').length), 3);
    const during = webPss();
    await closeAll();
    const started = Date.now();
    // Left to itself the page's process collects them 10 s or more later, when it does.
    const target = before + 0.3 * (during - before);
    let now = webPss();
    while (now > target && Date.now() - started < 6000) {
      await sleep(250);
      now = webPss();
    }
    assert.ok(
      now <= target,
      `the page holds ${now.toFixed(0)} MiB 6 s after closing (${before.toFixed(0)} before, ${during.toFixed(0)} with them open)`,
    );
    console.log(
      `# page memory: ${before.toFixed(0)} MiB before, ${during.toFixed(0)} with three 9 MB documents, ${now.toFixed(0)} ${((Date.now() - started) / 1000).toFixed(1)} s after closing them`,
    );
  });
});
