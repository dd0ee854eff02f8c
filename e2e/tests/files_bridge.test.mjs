// The workspace file commands called from the page: each answers its JSON value, and its errors
// arrive as plain strings.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  existsSync,
  lstatSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  realpathSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { join } from 'node:path';
import { binary, launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { recordingOpener } from '../lib/stand-ins.mjs';

let xvfb;
let app;
let opener;

before(async () => {
  xvfb = await startXvfb();
  const folders = scratchFolders();
  opener = recordingOpener(folders);
  app = await launchApp({ display: xvfb.display, folders, extraEnv: opener.env });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

const notFound = 'No such file or directory (os error 2)';
const failed = (error) => ({ ok: false, error, errorType: 'string' });

describe('workspace file commands through the bridge', () => {
  it('list_dir answers the whole sorted tree', async () => {
    const root = join(app.folders.work, 'tree');
    mkdirSync(join(root, 'A'), { recursive: true });
    mkdirSync(join(root, 'Zed', 'node_modules'), { recursive: true });
    writeFileSync(join(root, 'b.txt'), '');
    writeFileSync(join(root, 'Zed', 'a.md'), '');
    const leaf = (name, path, isDir = false) => ({ name, path, isDir, children: [] });
    assert.deepEqual(await app.invoke('list_dir', { path: root }), {
      ok: true,
      value: {
        name: 'tree',
        path: root,
        isDir: true,
        children: [
          leaf('A', join(root, 'A'), true),
          { name: 'Zed', path: join(root, 'Zed'), isDir: true, children: [leaf('a.md', join(root, 'Zed', 'a.md'))] },
          leaf('b.txt', join(root, 'b.txt')),
        ],
      },
    });
    assert.deepEqual(await app.invoke('list_dir', { path: join(root, 'missing') }), failed(notFound));
  });

  // A tree of some megabytes of JSON goes to the page in parts while it is walked; the page reads
  // each part as it comes. Built here with its expected value: folders first, names in order.
  // With `linked`, a link among the top folders leads to a folder outside, whose children are
  // listed after the walk: the text after it goes in parts that end at no entry.
  const largeTree = (name, depth, linked = false) => {
    const root = join(app.folders.work, name);
    const long = 'n'.repeat(200);
    const node = (path, isDir) => ({ name: path.slice(path.lastIndexOf('/') + 1), path, isDir, children: [] });
    const tree = node(root, true);
    for (let top = 100; top < 112; top += 1) {
      if (linked && top === 104) {
        const outside = join(app.folders.work, `${name}-outside`);
        mkdirSync(outside);
        writeFileSync(join(outside, 'inside.txt'), '');
        mkdirSync(root, { recursive: true });
        symlinkSync(outside, join(root, 'd103z'));
        const link = node(join(root, 'd103z'), true);
        link.children.push(node(join(link.path, 'inside.txt'), false));
        tree.children.push(link);
      }
      const folder = node(join(root, `d${top}`), true);
      tree.children.push(folder);
      let parent = folder;
      for (let level = 1; level < depth; level += 1) {
        const inner = node(join(parent.path, `s${level}`), true);
        parent.children.push(inner);
        parent = inner;
      }
      mkdirSync(parent.path, { recursive: true });
      for (let file = 1000; file < 1500; file += 1) {
        const leaf = node(join(parent.path, `f${file} \\"\u00e9\u{1F642}\t${long}`), false);
        writeFileSync(leaf.path, '');
        parent.children.push(leaf);
      }
    }
    return { root, json: JSON.stringify(tree) };
  };
  // The tree's JSON, and whether the page had to fetch it whole instead (the fallback when a part
  // cannot be read, which would hide a fault in reading the parts).
  const listedJson = (path) =>
    app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
     const fetch = window.fetch;
     let fetched = false;
     window.fetch = (url, ...rest) => {
       fetched ||= String(url).includes('/__vellix_reply/');
       return fetch(url, ...rest);
     };
     window.__VELLIX_HOST__.invoke('list_dir', { path: arguments[0] }).finally(() => { window.fetch = fetch; }).then(
       (v) => done({ json: JSON.stringify(v), fetched }), (e) => done({ json: 'failed: ' + e }));`,
      [path],
    );
  const firstDifference = (a, b) => {
    let i = 0;
    while (i < a.length && a[i] === b[i]) i += 1;
    return `first difference at ${i} of ${a.length}/${b.length}: ${JSON.stringify(a.slice(i - 40, i + 40))}`;
  };

  it('list_dir answers a tree of megabytes, handed over while it is walked, whole and in order, links included', async () => {
    for (const [depth, linked] of [
      [1, false],
      [4, false],
      [2, true],
    ]) {
      const { root, json } = largeTree(`large-${depth}-${linked}`, depth, linked);
      assert.ok(json.length > 2 * 1024 * 1024, 'the tree goes in several parts');
      const got = await listedJson(root);
      assert.ok(got.json === json, firstDifference(got.json, json));
      assert.equal(got.fetched, false, 'the parts were read as they came');
    }
  });

  it("a reloaded page gets its own listings while the old page's are still on their way", async () => {
    const { root: old } = largeTree('listed-before-reload', 2);
    const { root, json } = largeTree('listed-after-reload', 3);
    // Enough calls that the old page's are still walked and handed over when the new one calls.
    const calls = 6;
    const answers = await app.callsAcrossReload('list_dir', { path: old }, { path: root }, calls, (value) =>
      JSON.stringify(value),
    );
    assert.equal(answers.length, calls, String(answers));
    for (const got of answers) assert.ok(got === json, firstDifference(got, json));
  });

  it('write_file, create_text_file and create_directory answer null and refuse a taken path', async () => {
    const folder = join(app.folders.work, 'made');
    const file = join(folder, 'notes.txt');
    assert.deepEqual(await app.invoke('create_directory', { path: folder }), { ok: true, value: null });
    assert.deepEqual(await app.invoke('create_text_file', { path: file }), { ok: true, value: null });
    assert.deepEqual(await app.invoke('write_file', { path: file, content: 'h\u00e9\r\n\u20ac' }), {
      ok: true,
      value: null,
    });
    assert.equal(readFileSync(file, 'utf8'), 'h\u00e9\r\n\u20ac');

    const exists = failed('A file or folder already exists at this path.');
    assert.deepEqual(await app.invoke('create_directory', { path: folder }), exists);
    assert.deepEqual(await app.invoke('create_text_file', { path: file }), exists);
    assert.equal(readFileSync(file, 'utf8'), 'h\u00e9\r\n\u20ac');
    assert.deepEqual(
      await app.invoke('write_file', { path: folder, content: 'x' }),
      failed('Is a directory (os error 21)'),
    );
  });

  it('a large write_file posts its arguments to the scheme, with the same result, errors and bytes', async () => {
    const folder = join(app.folders.work, 'large-writes');
    mkdirSync(folder);
    // Each case: the file, its content built in the page (so that no megabytes cross WebDriver),
    // the expected answer, whether the arguments (UTF-8 bytes of their JSON) reach 256 KiB, and
    // how: a content that long by itself is posted as the text itself, with no JSON or UTF-8 copy
    // of it made in the page, in parts of at most 1 Mi UTF-16 units; other arguments as the bytes of
    // their JSON.
    const kib256 = 256 * 1024;
    const mi = 1024 * 1024;
    const line = '\u00fcn\u00efc\u00f6d\u00e9 \u{1F642} "quoted" \\ tab\t end\r\n';
    const cases = [
      {
        name: 'three-megabytes.txt',
        unit: line,
        bytes: 3 * 1024 * 1024,
        answer: { ok: true, value: null },
        uploaded: 'text',
      },
      // A surrogate pair across the end of the first part (units mi - 1 and mi), and one that ends it.
      {
        name: 'pair-across-parts.txt',
        unit: 'a',
        units: mi - 1,
        tail: '\u{1F642}b'.repeat(3),
        answer: { ok: true, value: null },
        uploaded: 'text',
      },
      {
        name: 'pair-ends-part.txt',
        unit: 'a',
        units: mi - 2,
        tail: '\u{1F642}b'.repeat(3),
        answer: { ok: true, value: null },
        uploaded: 'text',
      },
      // Two bytes per character: under the bound in characters, over it in bytes.
      { name: 'two-byte.txt', unit: '\u00e9', argsBytes: kib256, answer: { ok: true, value: null }, uploaded: 'json' },
      { name: 'just-under.txt', unit: 'a', argsBytes: kib256 - 1, answer: { ok: true, value: null }, uploaded: false },
      { name: 'missing/inside.txt', unit: 'a', bytes: kib256, answer: failed(notFound), uploaded: 'text' },
      { name: '', unit: 'a', bytes: kib256, answer: failed('Is a directory (os error 21)'), uploaded: 'text' },
    ];
    for (const entry of cases) {
      const path = join(folder, entry.name);
      const result = await app.driver.executeAsyncScript(
        `const [path, unit, bytes, argsBytes, units, tail, done] = [...arguments];
         const size = (text) => new TextEncoder().encode(text).length;
         let content;
         if (argsBytes) {
           // Grow the content until the JSON of the arguments is exactly argsBytes long.
           const overhead = size(JSON.stringify({ path, content: '' }));
           content = unit.repeat(Math.floor((argsBytes - overhead) / size(unit)));
           while (size(JSON.stringify({ path, content })) < argsBytes) content += 'a';
         } else if (units) {
           content = unit.repeat(units) + tail;
         } else {
           content = unit.repeat(Math.ceil(bytes / size(unit)));
         }
         // The page's requests, seen by wrapping fetch for this one call.
         const pageFetch = window.fetch;
         const bodies = [];
         window.fetch = (url, init) => {
           if (String(url).includes('/__vellix_upload')) bodies.push(init.body);
           return pageFetch(url, init);
         };
         const posted = () => {
           if (bodies.length === 0) return false;
           if (bodies.length === 1 && bodies[0] instanceof Uint8Array) return 'json';
           const parts = bodies.every((b) => typeof b === 'string' && b.length <= ${1024 * 1024} && b.isWellFormed());
           return parts && bodies.join('') === content ? 'text' : 'other';
         };
         window.__VELLIX_HOST__.invoke('write_file', { path, content }).then(
           (value) => ({ ok: true, value }), (error) => ({ ok: false, error, errorType: typeof error })).then((answer) => {
             window.fetch = pageFetch;
             done({ answer, uploaded: posted(), content, argsBytes: size(JSON.stringify({ path, content })) });
           });`,
        [path, entry.unit, entry.bytes ?? 0, entry.argsBytes ?? 0, entry.units ?? 0, entry.tail ?? ''],
      );
      assert.deepEqual(result.answer, entry.answer, entry.name);
      assert.equal(result.uploaded, entry.uploaded, `${entry.name}: ${result.argsBytes} bytes of arguments`);
      if (entry.answer.ok) assert.ok(readFileSync(path, 'utf8') === result.content, `${entry.name} differs on disk`);
    }
    // No temporary file is left beside the written ones.
    assert.deepEqual(readdirSync(folder).sort(), [
      'just-under.txt',
      'pair-across-parts.txt',
      'pair-ends-part.txt',
      'three-megabytes.txt',
      'two-byte.txt',
    ]);
  });

  it('a text given as its pieces is posted without joining them, byte for byte', async () => {
    const folder = join(app.folders.work, 'pieces');
    mkdirSync(folder);
    const mi = 1024 * 1024;
    // Each case: pieces as [unit, count] pairs, built in the page; the lengths of the bodies posted
    // (none when the arguments are short enough to go as JSON); whether the write succeeds.
    const cases = [
      // Pieces small enough to share a part are joined; a larger one is sliced; none is cut to fill a part.
      {
        name: 'mixed.txt',
        pieces: [
          ['a', 100],
          ['b', mi + 5],
          ['', 0],
          ['c', mi - 200],
          ['d', 3000],
        ],
        bodies: [100, mi, mi - 195, 3000],
        ok: true,
      },
      { name: 'one-piece.txt', pieces: [['\u00e9', 3 * mi]], bodies: [mi, mi, mi], ok: true },
      // A surrogate pair split between two pieces right where a part would end: the pair stays whole.
      {
        name: 'pair-at-part-end.txt',
        pieces: [
          ['a', mi - 1],
          ['\ud83d', 1],
          ['\ude42', 1],
          ['b', 10],
        ],
        bodies: [mi + 1, 10],
        ok: true,
      },
      {
        name: 'pair-inside-part.txt',
        pieces: [
          ['x', 300000],
          ['\ud83d', 1],
          ['\ude42', 1],
        ],
        bodies: [300002],
        ok: true,
      },
      {
        name: 'short.txt',
        pieces: [
          ['ab', 1],
          ['c', 1],
        ],
        bodies: [],
        ok: true,
      },
      // A lone surrogate has no UTF-8: refused, as a string holding one is.
      {
        name: 'lone.txt',
        pieces: [
          ['x', 300000],
          ['\ud83d', 1],
          ['y', 5],
        ],
        bodies: [],
        ok: false,
      },
    ];
    for (const entry of cases) {
      const path = join(folder, entry.name);
      const result = await app.driver.executeAsyncScript(
        `const [path, layout, done] = arguments;
         const pieces = layout.map(([unit, count]) => unit.repeat(count));
         const pageFetch = window.fetch;
         const bodies = [];
         window.fetch = (url, init) => {
           if (String(url).includes('/__vellix_upload')) bodies.push(init.body);
           return pageFetch(url, init);
         };
         const host = window.__VELLIX_HOST__;
         host.invoke('write_file', { path, content: host.text(pieces) }).then(
           (value) => ({ ok: true, value }), (error) => ({ ok: false, error })).then((answer) => {
             window.fetch = pageFetch;
             done({ answer, bodies: bodies.map((b) => typeof b === 'string' && b.isWellFormed() ? b.length : -1), length: pieces.join('').length });
           });`,
        [path, entry.pieces],
      );
      assert.equal(result.answer.ok, entry.ok, `${entry.name}: ${JSON.stringify(result.answer)}`);
      if (entry.ok) {
        assert.deepEqual(result.bodies, entry.bodies, entry.name);
        const expected = entry.pieces.map(([unit, count]) => unit.repeat(count)).join('');
        assert.ok(readFileSync(path, 'utf8') === expected, `${entry.name} differs on disk`);
      }
    }
    assert.deepEqual(readdirSync(folder).sort(), [
      'mixed.txt',
      'one-piece.txt',
      'pair-at-part-end.txt',
      'pair-inside-part.txt',
      'short.txt',
    ]);
  });

  it('a long text posted as it is meets the same refusals as a short one', async () => {
    const folder = join(app.folders.work, 'posted-refusals');
    mkdirSync(folder);
    // Each case: the command, its arguments, and the text put in `content` after 3 MB of letters.
    const cases = [
      // A lone surrogate has no UTF-8: posting it as text would write U+FFFD instead.
      { command: 'write_file', args: { path: join(folder, 'lone.txt') }, tail: '\ud800' },
      {
        command: 'save_text_file',
        args: { path: join(folder, 'changed.txt'), expected: 'not its identity' },
        tail: 'end',
      },
      { command: 'save_text_file', args: { path: join(folder, 'missing', 'x.txt'), expected: '' }, tail: 'end' },
      { command: 'write_file', args: { path: folder }, tail: 'end' },
    ];
    for (const entry of cases) {
      const [short, long] = await app.driver.executeAsyncScript(
        `const [command, args, tail, done] = [...arguments];
         const call = (content) => window.__VELLIX_HOST__.invoke(command, { ...args, content })
           .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
         Promise.all([call(tail), call('x'.repeat(3 * 1024 * 1024) + tail)]).then(done);`,
        [entry.command, entry.args, entry.tail],
      );
      assert.equal(short.ok, false, `${entry.command} ${JSON.stringify(entry.tail)}`);
      assert.deepEqual(long, short, `${entry.command} ${JSON.stringify(entry.tail)}`);
    }
    assert.deepEqual(readdirSync(folder), []);
  });

  it('a save whose part is refused on its way fails at once, and the file stays as it was', async () => {
    const folder = join(app.folders.work, 'part-refused');
    mkdirSync(folder);
    const path = join(folder, 'doc.txt');
    writeFileSync(path, 'old text');
    // Something else posts under the second part's id first, so the page's own second part is
    // refused as one that already came; the third is held back until then, so the save is still
    // reading when that happens.
    const answer = await app.driver.executeAsyncScript(
      `const [path, done] = arguments;
       const host = window.__VELLIX_HOST__;
       const pageFetch = window.fetch;
       let seen = 0;
       let second = null;
       window.fetch = (url, init) => {
         if (!String(url).includes('/__vellix_upload/')) return pageFetch(url, init);
         seen += 1;
         if (seen === 2) {
           second = pageFetch(url, { ...init, body: 'stray' }).then(() => pageFetch(url, init));
           return second;
         }
         if (seen === 3) return second.then(() => pageFetch(url, init), () => pageFetch(url, init));
         return pageFetch(url, init);
       };
       host.invoke('file_identity', { path }).then((expected) =>
         host.invoke('save_text_file', { path, expected, content: 'y'.repeat(3 * 1024 * 1024) }))
         .then((value) => ({ ok: true, value }), (message) => ({ ok: false, message }))
         .then((result) => { window.fetch = pageFetch; done(result); });`,
      [path],
    );
    assert.deepEqual(answer, { ok: false, message: 'arguments cannot be sent to the host' });
    assert.equal(readFileSync(path, 'utf8'), 'old text');
    assert.deepEqual(readdirSync(folder), ['doc.txt']);
  });

  it("an upload alone runs nothing, and a call naming one needs the page's own bridge", async () => {
    const path = join(app.folders.work, 'never-written.txt');
    // The token's once-only use is covered by the host's unit tests; here the page's side: a posted
    // body writes nothing, and a raw call on the channel with its token is refused.
    const answer = await app.driver.executeAsyncScript(
      `const [path, done] = arguments;
       fetch('/__vellix_upload', { method: 'POST', body: JSON.stringify({ path, content: 'once' }) })
         .then((r) => r.text())
         .then((token) => window.webkit.messageHandlers.vellix.postMessage(['write_file', null, token]))
         .then(done, (e) => done(String(e)));`,
      [path],
    );
    assert.deepEqual(answer, ['e', 'calls are accepted only from the application page']);
    assert.equal(existsSync(path), false);
  });

  it('rename_path moves an entry and never replaces the destination', async () => {
    const from = join(app.folders.work, 'rename-me.txt');
    const to = join(app.folders.work, 'renamed.txt');
    writeFileSync(from, 'moved');
    assert.deepEqual(await app.invoke('rename_path', { path: from, newPath: to }), { ok: true, value: null });
    assert.equal(existsSync(from), false);
    writeFileSync(from, 'second');
    assert.deepEqual(
      await app.invoke('rename_path', { path: from, newPath: to }),
      failed('A file or folder already exists at the destination path.'),
    );
    assert.equal(readFileSync(to, 'utf8'), 'moved');
  });

  it('delete_path removes a whole folder and reports a missing path', async () => {
    const folder = join(app.folders.work, 'doomed');
    mkdirSync(join(folder, 'inner'), { recursive: true });
    writeFileSync(join(folder, 'inner', 'file.txt'), 'x');
    assert.deepEqual(await app.invoke('delete_path', { path: folder }), { ok: true, value: null });
    assert.equal(existsSync(folder), false);
    assert.deepEqual(await app.invoke('delete_path', { path: folder }), failed(notFound));
  });

  it('search_in_workspace answers SearchResult objects and never fails', async () => {
    const root = join(app.folders.work, 'searched');
    mkdirSync(join(root, 'dist'), { recursive: true });
    writeFileSync(join(root, 'a.txt'), 'first\n    let Needle = 1;\r\n');
    writeFileSync(join(root, 'dist', 'skipped.txt'), 'needle\n');
    assert.deepEqual(await app.invoke('search_in_workspace', { query: 'needle', rootPath: root }), {
      ok: true,
      value: [{ filePath: join(root, 'a.txt'), line: 2, column: 9, preview: 'let Needle = 1;' }],
    });
    assert.deepEqual(await app.invoke('search_in_workspace', { query: 'needle', rootPath: join(root, 'missing') }), {
      ok: true,
      value: [],
    });
    const refused = await app.invoke('search_in_workspace', { query: 'needle' });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /`rootPath`.*`search_in_workspace`/);
  });

  it('open_print_preview writes the page to TMPDIR and hands its path to xdg-open', async () => {
    const html = '<!doctype html><pre>a &amp; b \u00e9</pre>';
    const answer = await app.invoke('open_print_preview', { name: 'My notes.md', html });
    assert.equal(answer.ok, true, answer.error);
    assert.match(answer.value, new RegExp(`^${app.folders.tmp}/vellix-print-My-notes\\.md-[1-9][0-9]*\\.html$`));
    assert.equal(readFileSync(answer.value, 'utf8'), html);
    assert.deepEqual(opener.opened(), [answer.value]);
    assert.equal(lstatSync(answer.value).isFile(), true);

    const refused = await app.invoke('open_print_preview', { name: 'x' });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /`html`.*`open_print_preview`/);
    assert.equal(readdirSync(app.folders.tmp).filter((n) => n.startsWith('vellix-print-')).length, 1);
    assert.equal(lstatSync(answer.value).mode & 0o777, 0o600);
  });

  it('a save past the file-size limit fails with the OS text, and the editor and the old file stay', async () => {
    const editor = app.descendants().find((pid) => {
      try {
        return realpathSync(`/proc/${pid}/exe`) === binary;
      } catch {
        return false;
      }
    });
    assert.ok(editor, 'the editor process was not found');
    const target = join(app.folders.work, 'limited.txt');
    writeFileSync(target, 'old text');
    // Only the soft limit is lowered, so that the test can raise it again. The limit is small and
    // so is the text: WebKit's own messages between processes go through files as well.
    execFileSync('prlimit', [`--pid=${editor}`, '--fsize=512:unlimited']);
    try {
      const answer = await app.invoke('write_file', { path: target, content: 'x'.repeat(2000) });
      assert.deepEqual(answer, failed('File too large (os error 27)'));
    } finally {
      execFileSync('prlimit', [`--pid=${editor}`, '--fsize=unlimited:unlimited']);
    }
    assert.equal(readFileSync(target, 'utf8'), 'old text');
    assert.deepEqual(
      readdirSync(app.folders.work).filter((n) => n.startsWith('.vellix-save-')),
      [],
    );
    assert.deepEqual(await app.invoke('read_text_file', { path: target }), { ok: true, value: 'old text' });
  });
});
