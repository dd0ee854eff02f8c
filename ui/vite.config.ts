import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The page is served from the host's own scheme, so every asset path is relative
// to index.html and nothing is fetched from outside the build.
export default defineConfig({
  base: './',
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
