import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { join } from 'node:path';
import { launchApp, startXvfb } from '../lib/harness.mjs';

let xvfb;
let app;

before(async () => {
  xvfb = await startXvfb();
  app = await launchApp({ display: xvfb.display });
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

describe('the page in the real window', () => {
  it('is served from the asset store on the application origin', async () => {
    const origin = await app.run(() => location.origin + location.pathname);
    assert.equal(origin, 'vellix://localhost/index.html');
  });
});

describe('read_text_file through the bridge', () => {
  it('answers with the text, byte for byte', async () => {
    const path = join(app.folders.work, 'hello.txt');
    writeFileSync(path, '\uFEFFhälló\r\nwörld\n');
    assert.deepEqual(await app.invoke('read_text_file', { path }), { ok: true, value: '\uFEFFhälló\r\nwörld\n' });
  });

  it('keeps a byte order mark in a large text fetched by the page', async () => {
    // A NUL character past the start looked at for binary files sends the text by pickup.
    const path = join(app.folders.work, 'marked.txt');
    const text = `\uFEFF${'line\n'.repeat(60000)}\u0000end\n`;
    writeFileSync(path, text);
    const answer = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__VELLIX_HOST__.invoke('read_text_file', { path: arguments[0] }).then(
         (value) => done({ length: value.length, head: value.charCodeAt(0), same: value === arguments[1] }), (error) => done(String(error)));`,
      [path, text],
    );
    assert.deepEqual(answer, { length: text.length, head: 0xfeff, same: true });
  });

  it('rejects with the fixed messages and OS texts as plain strings', async () => {
    const big = join(app.folders.work, 'big.txt');
    writeFileSync(big, Buffer.alloc(10 * 1024 * 1024 + 1, 'a'));
    const binary = join(app.folders.work, 'binary.bin');
    writeFileSync(binary, Buffer.from([0x41, 0x00, 0x42]));
    const latin1 = join(app.folders.work, 'latin1.txt');
    writeFileSync(latin1, Buffer.from([0x63, 0x61, 0x66, 0xe9]));
    const cases = [
      [join(app.folders.work, 'missing.txt'), 'No such file or directory (os error 2)'],
      [app.folders.work, 'Is a directory (os error 21)'],
      [big, 'File is too large to open safely (10 MB limit).'],
      [binary, 'This looks like a binary file, so Vellix Editor skipped opening it.'],
      [latin1, 'This file is not valid UTF-8 text.'],
    ];
    for (const [path, error] of cases) {
      assert.deepEqual(await app.invoke('read_text_file', { path }), { ok: false, error, errorType: 'string' }, path);
    }
  });

  // The page acts on these by their code, which comes beside the exact text; other errors have none.
  it('gives the code of an error the page acts on beside its text', async () => {
    const path = join(app.folders.work, 'coded.txt');
    writeFileSync(path, 'on disk');
    const cases = [
      [
        'read_text_file',
        { path: join(app.folders.work, 'missing.txt') },
        { text: 'No such file or directory (os error 2)', code: 'not_found' },
      ],
      [
        'save_text_file',
        { path, content: 'mine', expected: 'not its identity' },
        { text: 'The file has changed on disk.', code: 'changed_on_disk' },
      ],
      ['read_text_file', { path: app.folders.work }, { text: 'Is a directory (os error 21)', code: null }],
      ['no_such_command', {}, { text: 'command `no_such_command` not found', code: null }],
    ];
    for (const [command, args, expected] of cases) {
      const failure = await app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__VELLIX_HOST__.call(arguments[0], arguments[1]).then(
           () => done(null), (failure) => done({ text: failure.error, code: failure.code ?? null }));`,
        [command, args],
      );
      assert.deepEqual(failure, expected, command);
    }
    assert.equal(readFileSync(path, 'utf8'), 'on disk');
  });

  it('hands over large texts intact', async () => {
    const line = 'ünïcödé \u{1F642} "quoted" \\ tab\t end\r\n';
    const text = line.repeat(Math.ceil((3 * 1024 * 1024) / line.length));
    const path = join(app.folders.work, 'large.txt');
    writeFileSync(path, text);
    const answer = await app.driver.executeAsyncScript(
      `const [path, done] = [arguments[0], arguments[arguments.length - 1]];
       window.__VELLIX_HOST__.invoke('read_text_file', { path }).then(
         (value) => done({ length: value.length, head: value.slice(0, 40), tail: value.slice(-40), sum: [...value].reduce((a, c) => (a + c.codePointAt(0)) % 1000003, 0) }),
         (error) => done({ failed: String(error) }));`,
      [path],
    );
    const sum = [...text].reduce((a, c) => (a + c.codePointAt(0)) % 1000003, 0);
    assert.deepEqual(answer, { length: text.length, head: text.slice(0, 40), tail: text.slice(-40), sum });
  });

  it('gives a text to a receiver in parts as they arrive, the whole of it once, and tells which parts are plain', async () => {
    const line = 'ünïcödé \u{1F642} "quoted" \\ tab\t end\r\n';
    const plainLine = '\tfunction plain(a) { return a ~ "ASCII"; }\n';
    const cases = [
      { name: 'short', text: 'short\r\n', parts: 1, plain: false },
      {
        name: 'three megabytes',
        text: line.repeat(Math.ceil((3 * 1024 * 1024) / line.length)),
        parts: 3,
        plain: false,
      },
      {
        name: 'three plain megabytes',
        text: plainLine.repeat(Math.ceil((3 * 1024 * 1024) / plainLine.length)),
        parts: 3,
        plain: true,
      },
    ];
    for (const { name, text, parts, plain } of cases) {
      const path = join(app.folders.work, `received-${parts}.txt`);
      writeFileSync(path, text);
      const answer = await app.driver.executeAsyncScript(
        `const [path, done] = [arguments[0], arguments[arguments.length - 1]];
         const received = [];
         window.__VELLIX_HOST__.invoke('read_text_file', { path }, (...given) => received.push(given)).then(
           (value) => {
             const whole = received.map(([part]) => part).join('');
             // Each part's count of line feeds as told, and as found in it.
             const told = received.map(([part, , lines]) => [lines ?? null, part.split('\\n').length - 1]);
             done({ value, firsts: received.map(([, first]) => first), length: whole.length, head: whole.slice(0, 40), tail: whole.slice(-40), sum: [...whole].reduce((a, c) => (a + c.codePointAt(0)) % 1000003, 0), told });
           },
           (error) => done({ failed: String(error) }));`,
        [path],
      );
      const sum = [...text].reduce((a, c) => (a + c.codePointAt(0)) % 1000003, 0);
      assert.ok(answer.firsts?.length >= parts, `${name}: ${JSON.stringify(answer)}`);
      assert.deepEqual(
        answer,
        {
          value: null,
          firsts: answer.firsts.map((_, i) => i === 0),
          length: text.length,
          head: text.slice(0, 40),
          tail: text.slice(-40),
          sum,
          told: answer.firsts.map((_, i) => [plain ? answer.told[i][1] : null, answer.told[i][1]]),
        },
        name,
      );
    }
  });

  it('keeps no copy of a large answer once the page has it', async () => {
    const path = join(app.folders.work, 'ten-megabytes.txt');
    writeFileSync(path, `${'m'.repeat(10 * 1024 * 1024 - 1)}\n`);
    const pid = app.editorPid();
    const rssMiB = () => Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
    const readIt = () =>
      app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
       window.__VELLIX_HOST__.invoke('read_text_file', { path: arguments[0] }).then((v) => done(v.length), (e) => done(String(e)));`,
        [path],
      );
    // The first reads settle the allocator; a copy left behind per read shows as 10 MiB each.
    for (let i = 0; i < 3; i += 1) assert.equal(await readIt(), 10 * 1024 * 1024);
    const before = rssMiB();
    const reads = 20;
    for (let i = 0; i < reads; i += 1) await readIt();
    const grown = rssMiB() - before;
    assert.ok(grown < reads * 3, `the host grew by ${grown.toFixed(0)} MiB over ${reads} reads of 10 MB`);
  });

  it("gives a reloaded page its own large answers while the old page's are still on their way", async () => {
    // Old and new page each make their calls in the same numbers; the old page's answers, still
    // queued when it reloads, must reach neither the new page's calls nor its memory.
    const file = (name, unit) => {
      const path = join(app.folders.work, name);
      writeFileSync(path, unit.repeat(3 * 1024 * 1024));
      return path;
    };
    const before = file('before-reload.txt', 'o');
    const afterwards = file('after-reload.txt', 'n');
    const calls = 12;
    const answers = await app.callsAcrossReload(
      'read_text_file',
      { path: before },
      { path: afterwards },
      calls,
      (value) => [value.length, value.replaceAll('n', '').length],
    );
    assert.deepEqual(
      answers,
      Array.from({ length: calls }, () => [3 * 1024 * 1024, 0]),
    );
  });

  it('refuses a named pipe at once instead of waiting on it or opening it empty', async () => {
    const fifo = join(app.folders.work, 'pipe');
    execFileSync('mkfifo', [fifo]);
    const answer = await app.invoke('read_text_file', { path: fifo });
    assert.equal(answer.ok, false);
    assert.equal(answer.error, 'Operation not supported (os error 95)');
  });
});

describe('the dispatcher', () => {
  it('refuses unknown names and names that differ in case', async () => {
    for (const name of ['no_such_command', 'READ_TEXT_FILE']) {
      const answer = await app.invoke(name, {});
      assert.equal(answer.ok, false);
      assert.match(answer.error, new RegExp(`${name}.*not found`));
    }
  });

  it('does not cut names at a NUL character', async () => {
    for (const name of ['list_dir\u0000junk', 'shell.app.name\u0000x']) {
      const answer = await app.invoke(name, { path: app.folders.work });
      assert.equal(answer.ok, false, JSON.stringify(answer));
      assert.match(answer.error, /not (found|allowed)/);
    }
  });

  it('refuses a path holding a NUL character before it reaches the disk', async () => {
    const target = join(app.folders.work, 'nul-target.txt');
    writeFileSync(target, 'old');
    const answer = await app.invoke('write_file', { path: `${target}\u0000.bak`, content: 'new' });
    assert.equal(answer.ok, false);
    assert.match(answer.error, /`path`.*`write_file`.*NUL/);
    assert.equal(readFileSync(target, 'utf8'), 'old');
  });

  it('says when the arguments cannot be read at all, naming the command', async () => {
    const target = join(app.folders.work, 'surrogate.txt');
    writeFileSync(target, 'old');
    const answer = await app.invoke('write_file', { path: target, content: 'a\uD800b' });
    assert.equal(answer.ok, false);
    assert.match(answer.error, /arguments for command `write_file`/);
    assert.doesNotMatch(answer.error, /`path`/);
    assert.equal(readFileSync(target, 'utf8'), 'old');
  });

  it('refuses a missing or ill-typed argument, naming key and command', async () => {
    for (const args of [{}, { path: 42 }, { path: null }]) {
      const answer = await app.invoke('read_text_file', args);
      assert.equal(answer.ok, false);
      assert.match(answer.error, /`path`.*`read_text_file`/);
    }
  });

  it('refuses shell services outside the grants and leaves the window alone', async () => {
    const answer = await app.invoke('shell.window.hide', {});
    assert.equal(answer.ok, false);
    assert.match(answer.error, /shell\.window\.hide/);
    assert.deepEqual(await app.invoke('shell.window.is_visible', {}), { ok: true, value: true });
  });
});

describe('asset requests', () => {
  it('answers an unknown path with index.html', async () => {
    const text = await app.driver.executeAsyncScript(
      `const done = arguments[0];
       fetch('/assets/no-such-script.js').then((r) => r.text().then((t) => done([r.status, r.headers.get('content-type'), t])), (e) => done(String(e)));`,
      [],
    );
    assert.equal(text[0], 200);
    assert.equal(text[1], 'text/html');
    assert.match(text[2], /<!doctype html>/i);
  });

  it('cannot load disk files by URL', async () => {
    const answer = await app.driver.executeAsyncScript(
      `const done = arguments[0];
       fetch('file:///etc/hostname').then((r) => r.text().then((t) => done('loaded:' + t)), (e) => done('refused'));`,
      [],
    );
    assert.equal(answer, 'refused');
  });
});
