import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';

// The editor component's version, for the page's check of its private parts (the package's exports
// do not reach its package.json at run time).
const monacoPackage = JSON.parse(
  readFileSync(new URL('./node_modules/monaco-editor/package.json', import.meta.url), 'utf8'),
) as { version: string };

// The page is served from the host's own scheme, so every asset path is relative
// to index.html and nothing is fetched from outside the build.
export default defineConfig({
  base: './',
  define: { __MONACO_VERSION__: JSON.stringify(monacoPackage.version) },
  plugins: [react()],
  build: {
    target: 'es2022',
    outDir: 'dist',
    assetsDir: 'assets',
    // Monaco and its workers are large by nature; they live in their own chunks.
    chunkSizeWarningLimit: 6000,
    reportCompressedSize: false,
    sourcemap: false,
  },
  worker: {
    format: 'es',
  },
});
