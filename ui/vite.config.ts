import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';

// The editor component's version, for the page's check of its private parts (the package's exports
// do not reach its package.json at run time).
const monacoPackage = JSON.parse(
  readFileSync(new URL('./node_modules/monaco-editor/package.json', import.meta.url), 'utf8'),
) as { version: string };

/*
 * A change we carry to the editor component's line rendering.
 *
 * When a line's text changes, the component renders the line's HTML again and puts the new
 * element in place of the old one. WebKit then repaints the whole text area from that line to
 * its foot on every key, as the X server's damage reports show: a line element is positioned by
 * its parent, and taking one out and putting another in lays out and repaints what follows it.
 * Here the old element stays, takes the new one's attributes where they differ, and takes its
 * children: WebKit repaints the one line. On 2 pinned cores, a typed letter reached the window's
 * pixels in 13 ms instead of 20 (median).
 *
 * No option of the component does this, and the function is private, so the one place is
 * rewritten at build time. The build fails if the component's code no longer reads as expected,
 * so an update of the component shows at once that this needs a look.
 */
const LINE_UPDATE_FILE = /\/monaco-editor\/esm\/vs\/editor\/browser\/view\/viewLayer\.js$/;
const LINE_UPDATE = new RegExp(
  [
    'const source = hugeDomNode\\.firstChild;',
    'const lineDomNode = line\\.getDomNode\\(\\);',
    'lineDomNode\\.replaceWith\\(source\\);',
    'line\\.setDomNode\\(source\\);',
  ].join('\\s*'),
);
const LINE_UPDATE_IN_PLACE = `const source = hugeDomNode.firstChild;
                const lineDomNode = line.getDomNode();
                if (lineDomNode.tagName === source.tagName) {
                    for (const name of lineDomNode.getAttributeNames()) {
                        if (!source.hasAttribute(name)) lineDomNode.removeAttribute(name);
                    }
                    for (const name of source.getAttributeNames()) {
                        const value = source.getAttribute(name);
                        if (lineDomNode.getAttribute(name) !== value) lineDomNode.setAttribute(name, value);
                    }
                    lineDomNode.replaceChildren(...source.childNodes);
                    source.remove();
                    line.setDomNode(lineDomNode);
                } else {
                    lineDomNode.replaceWith(source);
                    line.setDomNode(source);
                }`;

function monacoLinesInPlace(): Plugin {
  return {
    name: 'vellix-monaco-lines-in-place',
    enforce: 'pre',
    transform(code, id) {
      if (!LINE_UPDATE_FILE.test(id.split('?')[0].replaceAll('\\', '/'))) return null;
      if (!LINE_UPDATE.test(code)) {
        this.error("monaco-editor's viewLayer.js no longer has the line update vite.config.ts rewrites");
      }
      return { code: code.replace(LINE_UPDATE, LINE_UPDATE_IN_PLACE), map: null };
    },
  };
}

// The page is served from the host's own scheme, so every asset path is relative
// to index.html and nothing is fetched from outside the build.
export default defineConfig({
  base: './',
  define: { __MONACO_VERSION__: JSON.stringify(monacoPackage.version) },
  plugins: [react(), monacoLinesInPlace()],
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
