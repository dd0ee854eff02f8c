// Builds the page into dist/ and runs the browser flows against it.
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, '..', '..');
const run = (command, args) => spawnSync(command, args, { cwd: ui, stdio: 'inherit' }).status ?? 1;

if (!process.env.VELLIX_UI_DIST) {
  const built = run('npx', ['vite', 'build', '--outDir', 'dist', '--emptyOutDir', '--logLevel', 'warn']);
  if (built !== 0) process.exit(built);
}
const files = readdirSync(here).filter((name) => name.endsWith('.test.mjs')).map((name) => join(here, name));
process.exit(run(process.execPath, ['--test', '--test-concurrency=1', ...files]));
