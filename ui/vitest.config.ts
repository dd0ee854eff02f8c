import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['tests/unit/**/*.test.ts'],
    environment: 'node',
    watch: false,
    // Far above what any test needs, so that a loaded machine never fails one for slowness.
    testTimeout: 30000,
    hookTimeout: 30000,
  },
});
