// Builds the page into dist/ (unless VELLIX_UI_DIST names a page already built, as make test does
// with the host's) and runs the browser flows against it: the files named on the command
// line (npm run test:browser -- tabs.test.mjs), else every one.
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, '..', '..');
const run = (command, args) => spawnSync(command, args, { cwd: ui, stdio: 'inherit' }).status ?? 1;

if (!process.env.VELLIX_UI_DIST) {
  const built = run('npx', ['vite', 'build', '--outDir', 'dist', '--emptyOutDir', '--logLevel', 'warn']);
  if (built !== 0) process.exit(built);
}
const named = process.argv.slice(2).map((name) => resolve(here, basename(name)));
const files =
  named.length > 0
    ? named
    : readdirSync(here)
        .filter((name) => name.endsWith('.test.mjs'))
        .map((name) => join(here, name));
// Each file has its own server on a free port and its own browser, so files run side by side: a
// third of the processors at a time, at most 6 (VELLIX_BROWSER_JOBS overrides).
const jobs =
  Number(process.env.VELLIX_BROWSER_JOBS) || Math.max(1, Math.min(6, Math.floor((availableParallelism() + 2) / 3)));
process.exit(run(process.execPath, ['--test', `--test-concurrency=${jobs}`, ...files]));
