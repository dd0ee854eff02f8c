import { defineConfig } from 'vitest/config';
import { readFileSync } from 'node:fs';

// The editor component's version, for the page's check of its private parts (the package's exports
// do not reach its package.json at run time).
const monacoPackage = JSON.parse(
  readFileSync(new URL('./node_modules/monaco-editor/package.json', import.meta.url), 'utf8'),
) as { version: string };

export default defineConfig({
  define: { __MONACO_VERSION__: JSON.stringify(monacoPackage.version) },
  test: {
    include: ['tests/unit/**/*.test.ts'],
    environment: 'node',
    watch: false,
    // Far above what any test needs, so that a loaded machine never fails one for slowness.
    testTimeout: 30000,
    hookTimeout: 30000,
  },
});
