/// <reference types="vitest" />
import { defineConfig } from 'vite';

// The build output becomes the program's embedded asset table; CMake passes the folder.
export default defineConfig({
  base: '/',
  build: {
    outDir: process.env.KESTRUNE_UI_OUT ?? 'dist',
    emptyOutDir: true,
    target: 'es2022',
    // Sourcemaps and a size report would only bloat or slow the embedded table.
    sourcemap: false,
    reportCompressedSize: false,
  },
  test: {
    // The first import of the page compiles every view; on a loaded CI machine that alone can
    // take longer than the default five seconds.
    testTimeout: 30_000,
  },
  define: {
    __APP_VERSION__: JSON.stringify(process.env.npm_package_version ?? '0.0.0'),
  },
});
