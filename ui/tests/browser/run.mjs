// Builds the page into dist/ (unless VELLIX_UI_DIST names a page already built, as make test does
// with the host's) and runs the browser flows against it: the files named on the command
// line (npm run test:browser -- tabs.test.mjs), else every one.
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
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
const files = named.length > 0 ? named : readdirSync(here).filter((name) => name.endsWith('.test.mjs')).map((name) => join(here, name));
process.exit(run(process.execPath, ['--test', '--test-concurrency=1', ...files]));
