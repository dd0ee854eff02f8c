// Starts the real application under its own Xvfb, driven by WebKitWebDriver, with scratch
// HOME, the XDG folders and TMPDIR so that nothing touches the user's own files.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import WebDriver from 'webdriver';
import { xdotool } from './x11.mjs';

// How long a wait on a condition may take before the test fails. Far above what the slowest
// start or render on a busy two-core machine needs: it only ends a test that already failed.
export const PATIENCE_MS = 60000;

export const binary = resolve(process.env.VELLIX_BINARY ?? join(import.meta.dirname, '../../build/vellix-editor'));

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on('error', reject);
  });
}

// Xvfb picks a free display itself and writes its number to the given descriptor. Keys repeat
// only after a minute: on a busy machine xdotool's press and release of one key can be further
// apart than the usual half second, and a repeated key would run its command twice.
export function startXvfb() {
  return new Promise((resolveDisplay, reject) => {
    const args = [
      '-displayfd',
      '3',
      '-screen',
      '0',
      '1920x1080x24',
      '-nolisten',
      'tcp',
      '-ardelay',
      '60000',
      '-arinterval',
      '60000',
    ];
    const child = spawn('Xvfb', args, {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolveDisplay({ display: `:${text.trim()}`, stop: () => child.kill() });
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

// A headless Wayland compositor (weston) whose socket is made in `runtimeDir`, the folder the
// application gets as XDG_RUNTIME_DIR.
export async function startWeston(runtimeDir) {
  const socket = `wayland-vellix-${process.pid}`;
  const child = spawn(
    'weston',
    ['--backend=headless-backend.so', `--socket=${socket}`, '--width=1920', '--height=1080', '--idle-time=0'],
    { env: { ...process.env, XDG_RUNTIME_DIR: runtimeDir }, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  let log = '';
  child.stderr.on('data', (chunk) => (log += chunk));
  const { existsSync } = await import('node:fs');
  const deadline = Date.now() + 15000;
  while (!existsSync(join(runtimeDir, socket))) {
    if (child.exitCode !== null || Date.now() > deadline) {
      child.kill();
      throw new Error(`weston did not start:\n${log}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return { socket, stop: () => child.kill(), log: () => log };
}

export function scratchFolders() {
  const root = mkdtempSync(join(tmpdir(), 'vellix-e2e-'));
  const folders = {
    root,
    home: join(root, 'home'),
    config: join(root, 'config'),
    state: join(root, 'state'),
    tmp: join(root, 'tmp'),
    work: join(root, 'work'),
    runtime: join(root, 'runtime'),
  };
  for (const folder of Object.values(folders)) mkdirSync(folder, { recursive: true, mode: 0o700 });
  return folders;
}

async function waitForPort(port, child, timeoutMs = PATIENCE_MS) {
  const { connect } = await import('node:net');
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    const open = await new Promise((done) => {
      const socket = connect(port, '127.0.0.1', () => {
        socket.end();
        done(true);
      });
      socket.on('error', () => done(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('WebKitWebDriver did not start listening');
}

// One running application. `extraEnv` adds to the application's environment (PATH for stand-ins);
// `args` is its command line and `cwd` its working folder; `wayland` names a Wayland socket in
// the scratch runtime folder to use instead of the X display.
export async function launchApp({
  display,
  folders = scratchFolders(),
  extraEnv = {},
  binary: program = binary,
  args = [],
  cwd = undefined,
  wayland = undefined,
} = {}) {
  const port = await freePort();
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: folders.home,
    XDG_CONFIG_HOME: folders.config,
    XDG_STATE_HOME: folders.state,
    XDG_CACHE_HOME: join(folders.root, 'cache'),
    XDG_DATA_HOME: join(folders.root, 'data'),
    XDG_RUNTIME_DIR: folders.runtime,
    TMPDIR: folders.tmp,
    // Software rendering under Xvfb paints only without compositing; containers often cannot
    // start the web process sandbox. Both are test-only settings.
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    NO_AT_BRIDGE: '1',
    ...(process.env.VELLIX_E2E_NO_SANDBOX ? { WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1' } : {}),
    ...extraEnv,
  };
  delete env.WAYLAND_DISPLAY;
  if (wayland) {
    // Wayland only: GTK must not fall back to an X server.
    delete env.DISPLAY;
    env.WAYLAND_DISPLAY = wayland;
    env.GDK_BACKEND = 'wayland';
  }
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  let driverLog = '';
  driverProcess.stdout.on('data', (c) => {
    driverLog += c;
  });
  driverProcess.stderr.on('data', (c) => {
    driverLog += c;
  });
  let driver;
  try {
    await waitForPort(port, driverProcess);
    driver = await WebDriver.newSession({
      hostname: '127.0.0.1',
      port,
      logLevel: 'silent',
      connectionRetryCount: 0,
      capabilities: {
        'webkitgtk:browserOptions': { binary: program, args },
      },
    });
  } catch (error) {
    // Leave nothing running behind a failed start, or the test process never ends.
    driverProcess.kill('SIGKILL');
    throw new Error(`${error.message}\n${driverLog}`);
  }
  const app = new RunningApp(driver, driverProcess, folders, () => driverLog);
  app.env = env;
  await app.waitFor(() => document.readyState === 'complete' && !!window.__VELLIX_HOST__);
  return app;
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Waits until `pid` has ended; true when it did within `timeoutMs`.
export async function waitForExit(pid, timeoutMs = PATIENCE_MS) {
  const deadline = Date.now() + timeoutMs;
  while (isAlive(pid) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  return !isAlive(pid);
}

// The recovery journal's files in `folder` (none when it does not exist), and their texts.
export function journalFiles(folder) {
  try {
    return readdirSync(folder).filter((name) => name.endsWith('.journal'));
  } catch {
    return [];
  }
}

export function journalTexts(folder) {
  return journalFiles(folder).map((name) => readFileSync(join(folder, name), 'utf8'));
}

// Every process below `rootPid`, read from /proc.
export function descendantsOf(rootPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  const found = [];
  const visit = (pid) => {
    for (const child of children.get(pid) ?? []) {
      found.push(child);
      visit(child);
    }
  };
  visit(rootPid);
  return found;
}

export class RunningApp {
  constructor(driver, driverProcess, folders, log) {
    this.driver = driver;
    this.driverProcess = driverProcess;
    this.folders = folders;
    this.log = log;
  }

  // Runs `fn` in the page and returns its value.
  async run(fn, ...args) {
    return this.driver.executeScript(`return (${fn}).apply(null, arguments)`, args);
  }

  // Calls a host command through the page's bridge: { ok: true, value } or { ok: false, error }.
  async invoke(command, args) {
    // The answer must not carry a key named "error": the WebDriver client takes that as its own.
    const answer = await this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__VELLIX_HOST__.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, message: error, errorType: typeof error }));`,
      [command, args],
    );
    return answer.ok
      ? { ok: true, value: answer.value }
      : { ok: false, error: answer.message, errorType: answer.errorType };
  }

  /**
   * Makes `count` calls of `command` with `before`, reloads the page while their answers are still
   * on their way, then makes `count` calls with `after` in the new page. Gives the new page's
   * answers, each through `summary` (a function run in the page, so that large values need not
   * cross the driver), or the error text.
   */
  async callsAcrossReload(command, before, after, count, summary) {
    await this.run(
      (name, args, calls) => {
        window.__beforeReload = true;
        for (let i = 0; i < calls; i += 1) window.__VELLIX_HOST__.invoke(name, args).catch(() => {});
        location.reload();
      },
      command,
      before,
      count,
    );
    await this.waitFor(
      () => !window.__beforeReload && Boolean(window.__VELLIX_HOST__) && document.readyState === 'complete',
    );
    return this.driver.executeAsyncScript(
      `const [name, args, calls, done] = arguments;
       const summarize = (${summary});
       Promise.all(Array.from({ length: calls }, () => window.__VELLIX_HOST__.invoke(name, args))).then(
         (values) => done(values.map(summarize)), (error) => done(String(error)));`,
      [command, after, count],
    );
  }

  /**
   * Clicks an element through the driver, and again when no press reached the page. WebKit's
   * driver now and then reports a click done whose events never arrived at all (seen on a loaded
   * machine, 1 to 4 clicks in 30, right after start); a press that did arrive is never repeated.
   */
  async click(element, attempts = 3) {
    const id = Object.values(element)[0];
    for (let attempt = 1; ; attempt += 1) {
      const seenBefore = await this.run(() => {
        if (window.__e2ePresses === undefined) {
          window.__e2ePresses = 0;
          window.addEventListener(
            'mousedown',
            () => {
              window.__e2ePresses += 1;
            },
            true,
          );
        }
        return window.__e2ePresses;
      });
      await this.driver.elementClick(id);
      try {
        // Generous: a press that arrived is seen within milliseconds even on a busy machine.
        await this.waitFor((seen) => window.__e2ePresses > seen, 5000, seenBefore);
        return;
      } catch (error) {
        if (attempt >= attempts) throw new Error(`no press reached the page after ${attempts} driver clicks`);
      }
    }
  }

  /** Shows the tab labelled `name` with a click on it, once the editor draws its lines. */
  async showTab(name) {
    await this.run(
      (n) =>
        [...document.querySelectorAll('.tab')]
          .find((tab) => tab.querySelector('.tab-label')?.textContent === n)
          .click(),
      name,
    );
    await this.waitFor((n) => document.querySelector('.tab.active .tab-label')?.textContent === n, undefined, name);
    await this.waitFor(() => !!document.querySelector('.monaco-editor .view-line'));
  }

  /**
   * What to add to a point of the page to have it on the X screen `display`: found once by moving
   * the real pointer and seeing where the page sees it.
   */
  async pagePointerOffset(display) {
    if (!this.pointerOffset) {
      await this.run(() => {
        window.__seen = null;
        window.addEventListener(
          'mousemove',
          (e) => {
            window.__seen = [e.clientX, e.clientY];
          },
          { once: true },
        );
      });
      xdotool(display, 'mousemove', '700', '500');
      const seen = await this.waitFor(() => window.__seen, 5000);
      this.pointerOffset = [700 - seen[0], 500 - seen[1]];
    }
    return this.pointerOffset;
  }

  /** The editor's lines as drawn, in order, with Monaco's U+00A0 for spaces turned back into spaces. */
  editorText() {
    return this.run(() =>
      [...document.querySelectorAll('.monaco-editor .view-lines .view-line')]
        .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
        .map((line) => line.textContent.replace(/\u00a0/g, ' '))
        .join('\n'),
    );
  }

  async waitFor(predicate, timeoutMs = PATIENCE_MS, ...args) {
    const deadline = Date.now() + timeoutMs;
    let last;
    while (Date.now() < deadline) {
      try {
        last = await this.run(predicate, ...args);
        if (last) return last;
      } catch (error) {
        last = error;
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`timed out waiting for ${predicate}: last ${last}`);
  }

  /**
   * Waits until the page has decided its first settings save since it loaded: written to
   * the file, or held back because the file could not be read.
   */
  async settingsSaveDecided() {
    await this.waitFor(() =>
      ['vellix:settings-saved', 'vellix:settings-save-held-back'].some(
        (name) => performance.getEntriesByName(name).length > 0,
      ),
    );
  }

  async screenshot(path) {
    const { writeFileSync } = await import('node:fs');
    writeFileSync(path, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
  }

  // The application and WebKit's helper processes, as children of the driver.
  descendants() {
    return descendantsOf(this.driverProcess.pid);
  }

  // The editor's own process among the driver's children.
  editorPid() {
    return this.descendants().find((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0].endsWith('vellix-editor');
      } catch {
        return false;
      }
    });
  }

  // WebKit's page process among the driver's children.
  webProcessPid() {
    return this.descendants().find((pid) => {
      try {
        return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
      } catch {
        return false;
      }
    });
  }

  async quit() {
    const processes = this.descendants();
    try {
      await this.driver.deleteSession();
    } catch {
      // The window may already be gone.
    }
    // Wait for the application to end so that its folders can be removed.
    const alive = (pid) => {
      try {
        process.kill(pid, 0);
        return true;
      } catch {
        return false;
      }
    };
    const deadline = Date.now() + 5000;
    while (processes.some(alive) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    for (const pid of processes.filter(alive)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {}
    }
    if (this.driverProcess.exitCode === null) {
      const exited = new Promise((r) => this.driverProcess.once('exit', r));
      this.driverProcess.kill();
      await exited;
    }
  }

  cleanup() {
    rmSync(this.folders.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}
