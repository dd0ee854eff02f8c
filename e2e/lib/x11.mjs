// Real input through the X server, as a user's keyboard and mouse would give it.
import { execFileSync, spawnSync } from 'node:child_process';

export function xdotool(display, ...args) {
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } });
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

export async function waitUntil(check, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (check()) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return check();
}
