// Key to pixels, burst settling and memory of three programs in the same shell: the editor (on a
// 2,000-line text, a 10 MB text and a 5,000-line TypeScript file with its language service
// running), Monaco alone and a bare page. The programs take turns, round after round, so that the
// machine's other work falls on each alike.
//   node measure.mjs <pinned editor> <pinned Monaco alone> <pinned bare page> <keylat.py>
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, scratchFolders, startXvfb } from '../../e2e/lib/harness.mjs';

const [editorBinary, monacoBinary, bareBinary, keylat] = process.argv.slice(2);
const rounds = Number(process.env.VELLIX_TYPING_ROUNDS ?? 3);
const keys = Number(process.env.VELLIX_TYPING_KEYS ?? 60);
const BURST = 200;
const BURST_DELAY_MS = 8;

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => {
  const s = sorted(values);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p95 = (values) => {
  const s = sorted(values);
  return s[Math.min(s.length - 1, Math.round(0.95 * (s.length - 1)))];
};

// The same 2,000 lines the Monaco-alone page holds.
const smallText = Array.from({ length: 2000 }, (_, i) => `${i + 1} some text of a line here`).join('\n');

function tenMegabytes() {
  const words = ['vellix', 'editor', 'line', 'text', 'kernel', 'search', 'ümlaut', 'naïve', 'x'];
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const lines = [];
  let size = 0;
  while (size < 10_000_000) {
    const line = Array.from({ length: 12 }, () => words[Math.floor(next() * words.length)]).join(' ');
    lines.push(line);
    size += Buffer.byteLength(line) + 1;
  }
  return lines.join('\n') + '\n';
}

function typeScriptFile() {
  const lines = [];
  for (let i = 0; lines.length < 5000; i++) {
    lines.push(
      `export interface Item${i} { id: number; name: string; tags: readonly string[] }`,
      `export function describe${i}(item: Item${i}, scale: number): string {`,
      `  const label = item.tags.length > 0 ? item.tags.join(', ') : 'none';`,
      `  return \`\${item.name} #\${item.id * scale}: \${label}\`;`,
      '}',
    );
  }
  return lines.join('\n') + '\n';
}

// Proportional memory of a process and all its descendants (the web and network processes), and
// their private memory: the shared libraries' part of the proportional figure moves with whatever
// else on the machine maps them, the private one does not.
function treeMemory(pids) {
  let pss = 0;
  let own = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)[1]);
      pss += field('Pss');
      own += field('Private_Clean') + field('Private_Dirty');
    } catch {
      // The process ended while we looked.
    }
  }
  return { pss: pss / 1024, own: own / 1024 };
}

// Whether the editor shows `text` in a line and has the keyboard focus.
const editorReady = (text) =>
  document.activeElement?.closest?.('.monaco-editor') != null &&
  [...document.querySelectorAll('.monaco-editor .view-line')].some((line) =>
    line.textContent.replace(/\u00a0/g, ' ').includes(text),
  );

const programs = [
  {
    name: 'editor',
    binary: editorBinary,
    file: ['small.txt', () => smallText],
    ready: editorReady,
    readyArg: '1 some text',
  },
  { name: 'monaco', binary: monacoBinary, ready: editorReady, readyArg: '1 some text' },
  { name: 'bare', binary: bareBinary, ready: () => document.activeElement?.tagName === 'TEXTAREA', readyArg: null },
  {
    name: 'editor-10mb',
    binary: editorBinary,
    file: ['ten.txt', tenMegabytes],
    ready: editorReady,
    readyArg: 'vellix',
  },
  {
    name: 'editor-ts',
    binary: editorBinary,
    file: ['items.ts', typeScriptFile],
    // The language service has answered: it is running while the keys come.
    ready: (text) =>
      performance.getEntriesByName('vellix:worker-answered:typescript').length > 0 &&
      document.activeElement?.closest?.('.monaco-editor') != null &&
      [...document.querySelectorAll('.monaco-editor .view-line')].some((line) =>
        line.textContent.replace(/\u00a0/g, ' ').includes(text),
      ),
    readyArg: 'export interface Item0',
  },
];
// VELLIX_TYPING_ONLY=editor,monaco,bare measures just those (for trying a change quickly).
const only = process.env.VELLIX_TYPING_ONLY?.split(',');
if (only) programs.splice(0, programs.length, ...programs.filter((p) => only.includes(p.name)));
const texts = new Map();

function keylatRun(display, pid, args) {
  const out = execFileSync('/usr/bin/python3', [keylat, '--pid', String(pid), '--json', ...args], {
    env: { ...process.env, DISPLAY: display },
    encoding: 'utf8',
  });
  return JSON.parse(out.trim().split('\n').pop());
}

async function measureOnce(program, display) {
  const folders = scratchFolders();
  const args = [];
  if (program.file) {
    const [name, make] = program.file;
    if (!texts.has(name)) texts.set(name, make());
    const path = join(folders.work, name);
    writeFileSync(path, texts.get(name));
    args.push(path);
  }
  const app = await launchApp({ display, folders, binary: program.binary, args });
  try {
    await app.waitFor(program.ready, 120000, program.readyArg);
    const pid = app.editorPid();
    const single = keylatRun(display, pid, ['--keys', String(keys), '--gap', '0.12']);
    const burst = keylatRun(display, pid, ['--burst', String(BURST), '--delay', String(BURST_DELAY_MS)]);
    // Memory with the document open, after the keys (the process tree: the shell, its web process and network process).
    const memory = treeMemory([pid, ...app.descendants().filter((other) => other !== pid)]);
    return {
      latencies: single.latenciesMs,
      missed: single.missed,
      settled: burst.settledMs,
      pss: memory.pss,
      own: memory.own,
    };
  } finally {
    await app.quit();
    app.cleanup();
  }
}

const { display, stop } = await startXvfb();
const results = new Map(programs.map((p) => [p.name, { latencies: [], missed: 0, settled: [], pss: [], own: [] }]));
try {
  for (let round = 0; round < rounds; round++) {
    // Each round starts with the next program, so no program always comes first.
    for (let i = 0; i < programs.length; i++) {
      const program = programs[(round + i) % programs.length];
      const run = await measureOnce(program, display);
      const into = results.get(program.name);
      into.latencies.push(...run.latencies);
      into.missed += run.missed;
      into.settled.push(run.settled);
      into.pss.push(run.pss);
      into.own.push(run.own);
      console.error(
        `round ${round + 1} ${program.name}: median ${median(run.latencies).toFixed(1)} ms, burst ${run.settled.toFixed(0)} ms, ${run.pss.toFixed(0)} MiB`,
      );
    }
  }
} finally {
  stop();
}

const figures = Object.fromEntries(
  [...results].map(([name, r]) => [
    name,
    {
      median: median(r.latencies),
      p95: p95(r.latencies),
      settled: median(r.settled),
      pss: median(r.pss),
      own: median(r.own),
      keys: r.latencies.length,
      missed: r.missed,
    },
  ]),
);
console.log(
  `${rounds} rounds; ${keys} single keys 120 ms apart per run; a burst of ${BURST} keys ${BURST_DELAY_MS} ms apart.`,
);
console.log("                 key to pixels         burst of 200    the process tree's memory");
console.log('                 median     p95        settles after   PSS         private');
for (const [name, f] of Object.entries(figures)) {
  const missed = f.missed ? `  (${f.missed} of ${f.keys + f.missed} keys not seen painted)` : '';
  console.log(
    `  ${name.padEnd(13)} ${f.median.toFixed(1).padStart(6)} ms ${f.p95.toFixed(1).padStart(6)} ms  ${(f.settled / 1000).toFixed(2).padStart(8)} s   ${f.pss.toFixed(0).padStart(6)} MiB  ${f.own.toFixed(0).padStart(6)} MiB${missed}`,
  );
}
const { editor, monaco, bare } = figures;
if (!editor || !monaco || !bare) process.exit(0);
const goal = (label, value, limit) =>
  console.log(
    `  ${label.padEnd(70)} ${value.toFixed(2).padStart(6)}x  (goal at most ${limit}x: ${value <= limit ? 'met' : 'not met'})`,
  );
console.log('Ratios:');
goal('key to pixels, median, editor / Monaco alone', editor.median / monaco.median, 0.6);
goal('key to pixels, median, editor / bare page', editor.median / bare.median, 3);
goal('key to pixels, p95, editor / bare page', editor.p95 / bare.p95, 4);
goal('burst settling, editor / bare page', editor.settled / bare.settled, 1.5);
goal('PSS with one small file open, editor / bare page', editor.pss / bare.pss, 1.5);
console.log(
  `  ${'(private memory, editor / bare page'.padEnd(70)} ${(editor.own / bare.own).toFixed(2).padStart(6)}x; editor / Monaco alone ${(editor.own / monaco.own).toFixed(2)}x)`,
);
for (const [name, label] of [
  ['editor-10mb', 'a 10 MB file'],
  ['editor-ts', 'a 5,000-line TypeScript file'],
]) {
  const f = figures[name];
  if (!f) continue;
  console.log(
    `In ${label}: ${(f.median / editor.median).toFixed(2)}x the small file's median, ${(f.p95 / editor.p95).toFixed(2)}x its p95, ${(f.settled / editor.settled).toFixed(2)}x its burst settling`,
  );
  goal(`key to pixels, median, ${label} / Monaco alone`, f.median / monaco.median, 0.6);
  goal(`key to pixels, median, ${label} / bare page`, f.median / bare.median, 3);
  goal(`key to pixels, p95, ${label} / bare page`, f.p95 / bare.p95, 4);
  goal(`burst settling, ${label} / bare page`, f.settled / bare.settled, 1.5);
}
