// What the big-file benches share: deterministic fixtures of a given size, and the web process's
// memory and CPU read from /proc.
import { readFileSync } from 'node:fs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Deterministic JavaScript, prose and HTML of about `size` characters.
export function javascript(size) {
  const parts = [];
  let total = 0;
  for (let i = 0; total < size; i++) {
    const chunk =
      `export function handler${i}(request, options = {}) {\n` +
      `  const items = request.items.filter((item) => item.weight > ${i % 97});\n` +
      `  if (options.verbose) console.log('handler${i}', items.length, "done");\n` +
      `  return items.map((item) => ({ ...item, score: item.weight * ${i % 13} + ${i} }));\n}\n\n`;
    if (total + chunk.length > size) break;
    parts.push(chunk);
    total += chunk.length;
  }
  return parts.join('');
}
export function prose(size) {
  const words = ['vellix', 'editor', 'line', 'text', 'kernel', 'search', 'window', 'naive', 'page', 'model'];
  const parts = [];
  let total = 0;
  for (let i = 0; ; i++) {
    const line = Array.from({ length: 12 }, (_, k) => words[(i * 7 + k * 3) % words.length]).join(' ') + '\n';
    if (total + line.length > size) break;
    parts.push(line);
    total += line.length;
  }
  return parts.join('');
}
export function html(size) {
  const parts = ['<!doctype html>\n<html><body>\n'];
  let total = parts[0].length;
  for (let i = 0; ; i++) {
    const chunk = `<section id="s${i}"><h2>Section ${i}</h2><p class="body">Paragraph ${i} of the manual, with <a href="#s${i + 1}">a link</a>.</p></section>\n`;
    if (total + chunk.length > size - 20) break;
    parts.push(chunk);
    total += chunk.length;
  }
  parts.push('</body></html>\n');
  return parts.join('');
}

// The web process (WebKit's page process) below the driver.
export function webProcess(app) {
  const pid = app.webProcessPid();
  if (pid === undefined) throw new Error('no web process found');
  return pid;
}
export const pssMiB = (pid) =>
  Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]) / 1024;
export const rssMiB = (pid) => Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
export const cpuSeconds = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime in clock ticks
};

// CPU time of a process's main thread in ms (ns precision), which waiting for a busy machine's cores leaves out.
export const mainThreadCpuMs = (pid) =>
  Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;

// Waits until the web process used under 10% of a core for 3 s in a row; answers how long it took.
export async function settle(pid, limitMs = 120000) {
  const started = Date.now();
  let quiet = 0;
  let last = cpuSeconds(pid);
  while (Date.now() - started < limitMs) {
    await sleep(500);
    const current = cpuSeconds(pid);
    quiet = current - last < 0.05 ? quiet + 1 : 0;
    last = current;
    if (quiet >= 6) return Date.now() - started - 3000;
  }
  return limitMs;
}

/**
 * Arms a watch in the page for the editor's top line (in the `.view-lines` under `linesSelector`)
 * to start with `expected`; window.__shownAt is then the time of the frame that shows it.
 */
export function armTopLine(app, expected, linesSelector = '.monaco-editor .view-lines') {
  return app.run(
    (text, selector) => {
      window.__shownAt = 0;
      const lines = document.querySelector(selector);
      const check = () => {
        const all = [...lines.querySelectorAll('.view-line')];
        const top = all.reduce((a, b) => (parseFloat(a.style.top) <= parseFloat(b.style.top) ? a : b), all[0]);
        return top && top.textContent.startsWith(text);
      };
      const observer = new MutationObserver(() => {
        if (!window.__shownAt && check()) {
          observer.disconnect();
          requestAnimationFrame(() => {
            window.__shownAt = performance.timeOrigin + performance.now();
          });
        }
      });
      observer.observe(lines, { subtree: true, childList: true, characterData: true });
    },
    expected,
    linesSelector,
  );
}
