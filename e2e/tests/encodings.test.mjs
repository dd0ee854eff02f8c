// Files in other encodings, line ends and indentation in the real window: each file of a table of
// encodings is opened, typed into, the typing undone, saved, and compared byte for byte; a Latin-1
// and a UTF-16 file take an edit and keep their encoding; a character the encoding cannot hold
// asks before anything is written; the status bar names encoding, line end and indentation; and a
// project's .editorconfig makes the Tab key write a tab.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { pressKeys, xdotool } from '../lib/x11.mjs';

let xvfb;
let app;
let folders;

const utf16le = (text) => Buffer.from(text, 'utf16le');
const utf16be = (text) => {
  const bytes = Buffer.from(text, 'utf16le');
  for (let i = 0; i < bytes.length; i += 2) [bytes[i], bytes[i + 1]] = [bytes[i + 1], bytes[i]];
  return bytes;
};
const wide = 'Plain text in UTF-16, with an accent: café.\nSecond line.\n';

// The bytes other programs wrote. Shift-JIS, GB18030 and KOI8-R as their encoders give them.
const FILES = {
  'latin1.txt': Buffer.from(
    'Café déjà vu: naïve façade, señor, über Größe, À bientôt. Ça coûte très cher.\n',
    'latin1',
  ),
  'cp1252.txt': Buffer.from(
    '93 51 75 6f 74 65 64 94 20 74 65 78 74 20 63 6f 73 74 73 20 35 20 80 20 96 20 61 20 91 6c 69 74 74 6c 65 92 20 64 61 73 68 85 0a'.replace(
      / /g,
      '',
    ),
    'hex',
  ),
  'utf16le-bom.txt': Buffer.concat([Buffer.from([0xff, 0xfe]), utf16le(wide)]),
  'utf16be-bom.txt': Buffer.concat([Buffer.from([0xfe, 0xff]), utf16be(wide)]),
  'utf16le.txt': utf16le(wide),
  'utf16be.txt': utf16be(wide),
  // 日本語のテキストです。これはシフトJISで書かれたファイルです。
  'sjis.txt': Buffer.from(
    '93fa967b8cea82cc8365834c8358836782c582b7814282b182ea82cd8356837483674a4953 82c58f9182a982ea82bd8374 8340 8343838b82c582b781420a'.replace(
      / /g,
      '',
    ),
    'hex',
  ),
  // 这是一个中文文本文件。我们用国标编码保存它。
  'gb18030.txt': Buffer.from(
    'd5e2cac7d2bbb8f6d6d0cec4cec4b1becec4bcfea1a3ced2c3c7d3c3b9fab1eab1e0c2ebb1a3b4e6cbfca1a30a',
    'hex',
  ),
  // Это русский текст в кодировке КОИ-8. Москва, Санкт-Петербург, Новосибирск.
  'koi8r.txt': Buffer.from(
    'fcd4cf20d2d5d3d3cbc9ca20d4c5cbd3d420d720cbcfc4c9d2cfd7cbc520ebefe92d382e20edcfd3cbd7c12c20f3c1cecbd42df0c5d4c5d2c2d5d2c72c20eecfd7cfd3c9c2c9d2d3cb2e0a',
    'hex',
  ),
  'utf8-bom.txt': Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(wide)]),
};

before(async () => {
  xvfb = await startXvfb();
  folders = scratchFolders();
  for (const [name, bytes] of Object.entries(FILES)) writeFileSync(join(folders.work, name), bytes);
  writeFileSync(
    join(folders.work, 'edit-latin1.txt'),
    Buffer.from('Crème brûlée, naïve façade, déjà vu.\nÀ bientôt.\n', 'latin1'),
  );
  writeFileSync(
    join(folders.work, 'edit-utf16.txt'),
    Buffer.concat([Buffer.from([0xff, 0xfe]), utf16le('héllo\r\nwörld\r\n')]),
  );
  writeFileSync(
    join(folders.work, 'narrow.txt'),
    Buffer.from('Only Latin-1 here: café, crème, naïve, déjà.\n', 'latin1'),
  );
  mkdirSync(join(folders.work, 'proj'));
  writeFileSync(join(folders.work, 'proj', 'main.c'), 'int main(void) {\nreturn 0;\n}\n');
  writeFileSync(
    join(folders.work, 'proj', '.editorconfig'),
    'root = true\n\n[*.c]\nindent_style = tab\ntab_width = 8\n\n[*.md]\ntrim_trailing_whitespace = true\ninsert_final_newline = true\n',
  );
  writeFileSync(join(folders.work, 'proj', 'notes.md'), 'one  \ntwo\t\nthree');
  // "Příliš žluťoučký kůň." in ISO-8859-2, too short for the detector to place: it opens as Latin-1.
  writeFileSync(join(folders.work, 'czech.txt'), Buffer.from('50f8ed6c69b920be6c75bb6f75e86bfd206bf9f22e0a', 'hex'));
  const names = [
    ...Object.keys(FILES),
    'edit-latin1.txt',
    'edit-utf16.txt',
    'narrow.txt',
    'czech.txt',
    'proj/main.c',
    'proj/notes.md',
  ];
  app = await launchApp({ display: xvfb.display, folders, args: names.map((name) => join(folders.work, name)) });
  await app.waitFor((count) => document.querySelectorAll('.tab').length === count, undefined, names.length);
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const show = async (name) => {
  await app.showTab(name);
  await app.run(() => document.querySelector('.monaco-editor textarea').focus());
};
const statusText = (selector) => app.run((s) => document.querySelector(s)?.textContent ?? null, selector);
const modified = (path) => statSync(path).mtimeMs;
/** Presses Control+S and waits for the file to be written. */
const save = async (path) => {
  const before = modified(path);
  pressKeys(xvfb.display, 'ctrl+s');
  const deadline = Date.now() + 30000;
  while (modified(path) === before) {
    if (Date.now() > deadline) throw new Error(`${path} was not written`);
    await new Promise((r) => setTimeout(r, 100));
  }
  await app.waitFor(() => !document.querySelector('.tab.active .tab-dirty'));
};

describe('files in other encodings in the real window', () => {
  for (const name of Object.keys(FILES)) {
    it(`${name}: open, type, undo, save gives the same bytes`, async () => {
      const path = join(folders.work, name);
      await show(name);
      pressKeys(xvfb.display, 'ctrl+Home', 'x');
      await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'));
      pressKeys(xvfb.display, 'ctrl+z');
      await app.waitFor(() => !document.querySelector('.tab.active .tab-dirty'));
      await save(path);
      assert.deepEqual(readFileSync(path), FILES[name]);
    });
  }

  it('a Latin-1 file opens, takes an edit and saves back as Latin-1', async () => {
    const path = join(folders.work, 'edit-latin1.txt');
    await show('edit-latin1.txt');
    assert.match(await app.editorText(), /^Crème brûlée, naïve façade, déjà vu\.\nÀ bientôt\./);
    pressKeys(xvfb.display, 'ctrl+Home', 'X');
    await save(path);
    assert.deepEqual(readFileSync(path), Buffer.from('XCrème brûlée, naïve façade, déjà vu.\nÀ bientôt.\n', 'latin1'));
  });

  it('a UTF-16 file with a mark takes an edit and keeps its mark, byte order and line ends', async () => {
    const path = join(folders.work, 'edit-utf16.txt');
    await show('edit-utf16.txt');
    await app.waitFor(() => document.querySelector('.status-encoding')?.textContent === 'UTF-16 LE with BOM');
    assert.equal(await statusText('.status-line-end'), 'CRLF');
    pressKeys(xvfb.display, 'ctrl+End', 'Z');
    await save(path);
    assert.deepEqual(readFileSync(path), Buffer.concat([Buffer.from([0xff, 0xfe]), utf16le('héllo\r\nwörld\r\nZ')]));
  });

  it('the status bar names the encoding and the line end', async () => {
    const CASES = [
      ['koi8r.txt', 'KOI8-R', 'LF'],
      ['utf16be.txt', 'UTF-16 BE', 'LF'],
      ['utf8-bom.txt', 'UTF-8 with BOM', 'LF'],
      ['sjis.txt', 'Shift-JIS', 'LF'],
    ];
    for (const [name, encoding, lineEnd] of CASES) {
      await show(name);
      await app
        .waitFor((e) => document.querySelector('.status-encoding')?.textContent === e, 10000, encoding)
        .catch(() => {});
      assert.deepEqual(
        [name, await statusText('.status-encoding'), await statusText('.status-line-end')],
        [name, encoding, lineEnd],
      );
    }
  });

  it('a character the encoding cannot hold asks, and Cancel writes nothing', async () => {
    const path = join(folders.work, 'narrow.txt');
    const before = readFileSync(path);
    await show('narrow.txt');
    // Latin-1 text: the detector calls it ISO-8859-1, the fallback Windows-1252.
    const encoding = await app.waitFor(() => document.querySelector('.status-encoding')?.textContent);
    assert.ok(['ISO-8859-1', 'Windows-1252'].includes(encoding), encoding);
    // A character of no single-byte Western encoding, as an input method would put it in.
    await app.run(() => document.execCommand('insertText', false, '日'));
    await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'));
    pressKeys(xvfb.display, 'ctrl+s');
    await app.waitFor(
      (e) =>
        document.querySelector('.unencodable-dialog h2')?.textContent ===
        `narrow.txt has characters that ${e} cannot hold.`,
      undefined,
      encoding,
    );
    await app.run(() =>
      [...document.querySelectorAll('.unencodable-dialog button')].find((b) => b.textContent === 'Cancel').click(),
    );
    await app.waitFor(() => !document.querySelector('.unencodable-dialog'));
    assert.deepEqual(readFileSync(path), before);
    assert.ok(await app.run(() => !!document.querySelector('.tab.active .tab-dirty')));

    // Asked again, Save as UTF-8 writes every character.
    pressKeys(xvfb.display, 'ctrl+s');
    await app.waitFor(() => !!document.querySelector('.unencodable-dialog'));
    await app.run(() =>
      [...document.querySelectorAll('.unencodable-dialog button')]
        .find((b) => b.textContent === 'Save as UTF-8')
        .click(),
    );
    await app.waitFor(() => !document.querySelector('.tab.active .tab-dirty'));
    assert.equal(readFileSync(path, 'utf8'), '日Only Latin-1 here: café, crème, naïve, déjà.\n');
    assert.equal(await statusText('.status-encoding'), 'UTF-8');
  });

  it('Reopen with Encoding from the palette reads the file again in the encoding chosen, and a save keeps it', async () => {
    const path = join(folders.work, 'czech.txt');
    await show('czech.txt');
    await app.waitFor(() => document.querySelector('.status-encoding')?.textContent === 'ISO-8859-1');
    pressKeys(xvfb.display, 'ctrl+p');
    await app.waitFor(() => document.activeElement?.classList.contains('palette-input'), 10000);
    xdotool(xvfb.display, 'type', '--delay', '20', 'reopen with');
    await app.waitFor(
      () => document.querySelector('.palette-item.highlighted')?.textContent.includes('Reopen with Encoding'),
      10000,
    );
    pressKeys(xvfb.display, 'Return');
    await app.waitFor(() => !!document.querySelector('.format-picker[aria-label="Reopen with Encoding"]'));
    await app.run(() =>
      [...document.querySelectorAll('.format-picker button')]
        .find((b) => b.textContent === 'Central European (ISO-8859-2)')
        .click(),
    );
    await app.waitFor(() => document.querySelector('.status-encoding')?.textContent === 'ISO-8859-2');
    await app.waitFor(() =>
      document.querySelector('.monaco-editor .view-lines')?.textContent.startsWith('Příliš\u00a0žluťoučký\u00a0kůň.'),
    );
    await app.run(() => document.querySelector('.monaco-editor textarea').focus());
    pressKeys(xvfb.display, 'ctrl+End', 'q');
    await save(path);
    assert.deepEqual(readFileSync(path), Buffer.from('50f8ed6c69b920be6c75bb6f75e86bfd206bf9f22e0a71', 'hex'));
  });

  it('clicking the line end converts the document', async () => {
    const path = join(folders.work, 'koi8r.txt');
    await show('koi8r.txt');
    await app.run(() => document.querySelector('.status-line-end').click());
    await app.waitFor(() => document.querySelector('.status-line-end')?.textContent === 'CRLF');
    await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'));
    await save(path);
    const crlf = Buffer.from(FILES['koi8r.txt'].toString('latin1').replace(/\n/g, '\r\n'), 'latin1');
    assert.deepEqual(readFileSync(path), crlf);
  });
});

describe('indentation and .editorconfig in the real window', () => {
  it('indent_style = tab gives a tab on the Tab key, drawn 8 wide, and the status bar says so', async () => {
    const path = join(folders.work, 'proj', 'main.c');
    await show('main.c');
    await app.waitFor(() => document.querySelector('.status-indent')?.textContent === 'Tab Size: 8');
    assert.equal(await statusText('.status-editorconfig'), '.editorconfig');
    pressKeys(xvfb.display, 'ctrl+Home', 'Down', 'Home', 'Tab');
    await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'));
    await save(path);
    assert.equal(readFileSync(path, 'utf8'), 'int main(void) {\n\treturn 0;\n}\n');
  });

  it('a save the user makes trims trailing whitespace and ends the text with a line end, as .editorconfig asks', async () => {
    const path = join(folders.work, 'proj', 'notes.md');
    await show('notes.md');
    pressKeys(xvfb.display, 'ctrl+Home', 'x');
    await app.waitFor(() => !!document.querySelector('.tab.active .tab-dirty'));
    await save(path);
    assert.equal(readFileSync(path, 'utf8'), 'xone\ntwo\nthree\n');
    // The changes are the editor's too: the document shows what the file holds.
    assert.equal(await app.editorText(), 'xone\ntwo\nthree\n');
  });
});
