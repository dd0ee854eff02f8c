// Real input through the X server, as a user's keyboard and mouse would give it.
import { execFileSync, spawnSync } from 'node:child_process';
import { isAlive } from './harness.mjs';

export function xdotool(display, ...args) {
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } });
}

// Puts `keysyms` on spare keys of the server's keymap for good. xdotool types a character missing
// from the keymap by mapping it onto a spare key just for that key press and mapping it back right
// after; a window that reads the press only after that (a busy machine) finds no character there,
// and the character is lost. Spare keys: <I248> upwards, which the default keymap leaves empty.
export function keepInKeymap(display, keysyms) {
  const keymap = execFileSync('xkbcomp', ['-xkb', display, '-'], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const symbols = keymap.indexOf('xkb_symbols');
  const end = keymap.indexOf('\n};', symbols);
  if (symbols < 0 || end < 0) throw new Error('xkbcomp gave no symbols section');
  const keys = keysyms.map((keysym, i) => `\n    key <I${248 + i}> { [ ${keysym} ] };`).join('');
  execFileSync('xkbcomp', ['-w', '0', '-', display], {
    input: keymap.slice(0, end) + keys + keymap.slice(end),
    stdio: ['pipe', 'ignore', 'pipe'],
  });
}

// Keys go to the window under the pointer on a server without a window manager.
export function pressKeys(display, ...keys) {
  xdotool(display, 'mousemove', '700', '500');
  for (const key of keys) xdotool(display, 'key', '--clearmodifiers', '--delay', '200', key);
}

// Opens a menu of the bar by clicking its title, then clicks an item of it.
export function click(display, x, y) {
  xdotool(display, 'mousemove', String(x), String(y), 'click', '1');
}

export function windowNames(display) {
  const tree = spawnSync('xwininfo', ['-display', display, '-root', '-tree'], { encoding: 'utf8' }).stdout;
  return [...tree.matchAll(/0x[0-9a-f]+ "([^"]*)"/g)].map((m) => m[1]);
}

export async function waitUntil(check, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (check()) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return check();
}

// The mapped windows at the top of the screen: the main window, plus one for each open menu.
export function visibleWindows(display) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--maxdepth', '1', '--name', ''], {
    env: { ...process.env, DISPLAY: display },
    encoding: 'utf8',
  });
  return found.stdout.split('\n').filter(Boolean);
}

// Clicks at (x, y), which opens a menu (or a submenu by hovering when `hover`), and waits until
// its window is shown, so that the next click finds its items.
export async function openMenuAt(display, x, y, { hover = false } = {}) {
  const before = visibleWindows(display).length;
  xdotool(display, 'mousemove', String(x), String(y), ...(hover ? [] : ['click', '1']));
  if (!(await waitUntil(() => visibleWindows(display).length > before))) throw new Error(`no menu opened at ${x},${y}`);
}

// Waits until every menu is closed again: only the windows that were there before remain.
export async function waitForMenusClosed(display, count) {
  if (!(await waitUntil(() => visibleWindows(display).length <= count))) throw new Error('a menu stayed open');
}

// Presses Force Quit in the Not Responding dialog until the process `pid` has ended. Force Quit
// is the right one of the two buttons along the dialog's bottom edge. Under load the dialog may
// not take the first click yet, so the click is repeated until the end.
export async function forceQuitFromDialog(display, pid, timeoutMs = 20000) {
  const env = { ...process.env, DISPLAY: display };
  const [dialog] = execFileSync('xdotool', ['search', '--name', '^Not Responding$'], { env, encoding: 'utf8' })
    .trim()
    .split('\n');
  const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', dialog], { env, encoding: 'utf8' });
  const value = (key) => Number(new RegExp(`^${key}=(\\d+)`, 'm').exec(geometry)[1]);
  const x = value('X') + Math.round(value('WIDTH') * 0.75);
  const y = value('Y') + value('HEIGHT') - 12;
  return waitUntil(() => {
    if (!isAlive(pid)) return true;
    xdotool(display, 'mousemove', String(x), String(y), 'click', '1');
    return !isAlive(pid);
  }, timeoutMs);
}

// Presses Quit until the window offers to force-quit a page that stopped answering: WebKit
// notices it only after a few seconds, and keys then reach the menu.
export function quitUntilForceQuitOffered(display, timeoutMs = 30000) {
  return waitUntil(() => {
    if (windowNames(display).includes('Not Responding')) return true;
    pressKeys(display, 'ctrl+q');
    return windowNames(display).includes('Not Responding');
  }, timeoutMs);
}
