import { defineConfig } from 'vite';

// The bridge script the host injects before the page (bridge/inject.ts), as one classic script:
// an IIFE with nothing outside it, which the host embeds at build time (src/core/bridge_script.cpp).
export default defineConfig({
  publicDir: false,
  build: {
    target: 'es2022',
    outDir: 'dist-bridge',
    emptyOutDir: true,
    minify: false,
    reportCompressedSize: false,
    sourcemap: false,
    lib: {
      entry: 'bridge/inject.ts',
      formats: ['iife'],
      name: 'vellixBridge',
      fileName: () => 'bridge.js',
    },
  },
});
