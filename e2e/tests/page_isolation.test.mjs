// Frames inside the page cannot reach the host, and the page's content policy holds in the real
// window: no inline scripts, no frames, connections only to the app and the configured API.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, startXvfb } from '../lib/harness.mjs';

const SECRET = 'text only the application page may read';

let xvfb;
let app;
let secretPath;

before(async () => {
  xvfb = await startXvfb();
  app = await launchApp({ display: xvfb.display });
  secretPath = join(app.folders.work, 'secret.txt');
  writeFileSync(secretPath, SECRET);
  await app.waitFor(() => Boolean(window.__VELLIX_HOST__) && document.readyState === 'complete');
});

after(async () => {
  await app?.quit();
  app?.cleanup();
  xvfb?.stop();
});

// Adds a frame at `src` (none: about:blank), waits until it has loaded or the policy refused it,
// then posts each message raw on the frame's own handler. Answers are returned as JSON text.
async function postFromFrame(src, messages) {
  return app.driver.executeAsyncScript(
    `const [src, messages, done] = arguments;
     (async () => {
       const frame = document.createElement('iframe');
       const settled = new Promise((resolve) => {
         frame.addEventListener('load', resolve, { once: true });
         document.addEventListener('securitypolicyviolation', resolve, { once: true });
       });
       if (src) frame.src = src;
       document.body.append(frame);
       if (src) await settled;
       let channel;
       try {
         channel = frame.contentWindow.webkit.messageHandlers.vellix;
       } catch (error) {
         frame.remove();
         return { reached: false, why: String(error) };
       }
       const answers = [];
       for (const message of messages) {
         try {
           answers.push(JSON.stringify(await channel.postMessage(message)));
         } catch (error) {
           answers.push('rejected: ' + String(error));
         }
       }
       frame.remove();
       return { reached: true, answers };
     })().then(done, (error) => done({ failed: String(error) }));`,
    [src, messages],
  );
}

// The shapes a caller might try: the bridge's plain [name, args], and the keyed form with keys
// that are not this launch's.
function rawCalls(path) {
  const args = JSON.stringify({ path });
  return [
    ['read_text_file', args],
    ['', 'read_text_file', args],
    ['0'.repeat(32), 'read_text_file', args],
    [null, 'read_text_file', args],
  ];
}

describe('calls from frames inside the page', () => {
  it('an about:blank frame reaches the handler but every raw call is refused', async () => {
    const result = await postFromFrame(null, rawCalls(secretPath));
    assert.equal(result.reached, true, JSON.stringify(result));
    for (const answer of result.answers) {
      assert.equal(answer, '["e","calls are accepted only from the application page"]');
    }
  });

  it("a frame of the app's own page gets nothing from the host", async () => {
    const result = await postFromFrame('vellix://localhost/index.html', rawCalls(secretPath));
    assert.ok(!JSON.stringify(result).includes(SECRET), JSON.stringify(result));
  });

  it('a raw call in the top frame without the key is refused, while the bridge still answers', async () => {
    const answers = await app.driver.executeAsyncScript(
      `const [messages, done] = arguments;
       Promise.all(messages.map((m) => window.webkit.messageHandlers.vellix.postMessage(m).then(JSON.stringify, String)))
         .then(done, (error) => done(['failed', String(error)]));`,
      [rawCalls(secretPath)],
    );
    assert.deepEqual(answers, Array(4).fill('["e","calls are accepted only from the application page"]'));
    assert.deepEqual(await app.invoke('read_text_file', { path: secretPath }), { ok: true, value: SECRET });
  });
});

describe('the content policy in the real window', () => {
  let server;
  let apiBase;

  before(async () => {
    server = createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
      response.end('{"login":"octo"}');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    apiBase = `http://127.0.0.1:${server.address().port}`;
  });

  after(() => server?.close());

  it('refuses an inline script added to the page', async () => {
    const ran = await app.run(() => {
      window.__inlineRan = false;
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true';
      document.head.append(script);
      return window.__inlineRan;
    });
    assert.equal(ran, false);
  });

  it('lets the editor load its own icon font', async () => {
    // The editor's styles arrive with its chunk, shortly after start.
    await app.waitFor(() => [...document.fonts].some((face) => face.family.replace(/"/g, '') === 'codicon'), 20000);
    const status = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       document.fonts.load('16px codicon').then(
         () => done([...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'codicon').map((f) => f.status).join()),
         (error) => done('failed: ' + error));`,
      [],
    );
    assert.equal(status, 'loaded');
  });

  // Whether a fetch of `url` is stopped by the policy (a violation event), or goes out.
  const fetchOutcome = (url) =>
    app.driver.executeAsyncScript(
      `const [url, done] = arguments;
       let violated = null;
       const onViolation = (event) => { if (event.blockedURI.startsWith(url)) violated = event.effectiveDirective; };
       document.addEventListener('securitypolicyviolation', onViolation);
       fetch(url).then((r) => r.text(), (e) => 'failed: ' + e).then((body) => {
         // Violation events are queued as tasks; let them arrive before deciding.
         setTimeout(() => {
           document.removeEventListener('securitypolicyviolation', onViolation);
           done(violated ? 'blocked: ' + violated : body);
         }, 0);
       });`,
      [url],
    );

  const reloadPage = async () => {
    await app.run(() => {
      window.__beforeReload = true;
      location.reload();
    });
    await app.waitFor(
      () => !window.__beforeReload && Boolean(window.__VELLIX_HOST__) && document.querySelector('#root > *'),
    );
  };

  it('connects only to the app and the configured API address, which it follows across a restart of the page', async () => {
    await app.run((base) => localStorage.setItem('vellix.githubApiBase', base), apiBase);
    await reloadPage();

    assert.equal(await fetchOutcome(`${apiBase}/user`), '{"login":"octo"}');
    assert.equal(await fetchOutcome('https://api.github.com/user'), 'blocked: connect-src');
    assert.equal(await fetchOutcome('http://localhost:9/'), 'blocked: connect-src');

    await app.run(() => localStorage.removeItem('vellix.githubApiBase'));
    await reloadPage();
    assert.equal(await fetchOutcome(`${apiBase}/user`), 'blocked: connect-src');
  });
});
