// The real window checked by axe-core in each colour scheme and in the states a user meets most:
// the welcome screen, a file open beside the expanded tree, find in files with results, the
// palette, the settings drawer and a dialog. Any violation, whatever its impact, fails.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, scratchFolders, startXvfb } from '../lib/harness.mjs';
import { seedSettings } from '../lib/settings-file.mjs';
import { pressKeys, xdotool } from '../lib/x11.mjs';

// axe-core is a development dependency of the page.
const axeSource = readFileSync(
  createRequire(join(import.meta.dirname, '../../ui/package.json')).resolve('axe-core/axe.min.js'),
  'utf8',
);

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(() => xvfb?.stop());

/** The violations axe finds in the whole page now, each as "rule (impact): target: message". */
async function violations(app) {
  await app.run(new Function(`if (!window.axe) { ${axeSource}\n }`));
  const found = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.axe.run(document, { resultTypes: ['violations'] }).then(
       (result) => done(result.violations.flatMap((v) => v.nodes.map((n) => v.id + ' (' + v.impact + '): ' + n.target.join(' ') + ': ' + n.failureSummary.replace(/\\s+/g, ' ')))),
       (error) => done(['axe failed: ' + error]));`,
    [],
  );
  return found;
}

for (const scheme of ['ember', 'paper']) {
  describe(`the window in the ${scheme} scheme`, () => {
    let app;
    let root;

    before(async () => {
      const folders = scratchFolders();
      root = join(folders.work, 'proj');
      mkdirSync(join(root, 'src'), { recursive: true });
      // Text of each kind the editor colours: headings, emphasis, links and code in Markdown,
      // keywords, strings, numbers, comments, types and regular expressions in TypeScript.
      writeFileSync(
        join(root, 'notes.md'),
        '# Notes\n\n## Second level\n\nSome *emphasis*, **strong**, `code` and a [link](https://example.org).\n\n> quoted\n\n- item\n',
      );
      writeFileSync(
        join(root, 'src', 'main.ts'),
        '// A comment\nimport { x } from "./x";\nexport class Main<T> implements Shape {\n  private count: number = 42;\n  static pattern = /ab+c/g;\n  run(name: string): boolean { return name === \'needle\' && this.count > 0x1f; }\n}\n',
      );
      writeFileSync(join(root, 'src', 'style.css'), '.needle { color: #ff0000; margin: 0 auto; }\n');
      seedSettings(folders, { theme: scheme, workspace: { rootPath: root, expandedNodes: [root, join(root, 'src')] } });
      app = await launchApp({ display: xvfb.display, folders });
      await app.waitFor(
        () =>
          !!document.querySelector('.welcome-state') &&
          document.querySelectorAll('.workspace-tree .tree-node').length >= 5,
        30000,
      );
    });

    after(async () => {
      await app?.quit();
      app?.cleanup();
    });

    const check = async (state) => assert.deepEqual(await violations(app), [], `${scheme}, ${state}`);

    const openFromTree = async (name) => {
      await app.run((n) => {
        const row = [...document.querySelectorAll('.workspace-tree .tree-node')].find(
          (r) => r.querySelector('.tree-name').textContent === n,
        );
        row.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
      }, name);
      await app.waitFor((n) => document.querySelector('.tab.active .tab-label')?.textContent === n, 20000, name);
      // The editor has drawn the file's text, coloured.
      await app.waitFor(() => document.querySelectorAll('.monaco-editor .view-line span span').length > 3, 20000);
    };

    it('the welcome screen', async () => {
      await check('welcome screen');
    });

    it('a file open with the tree expanded, in each language shown', async () => {
      for (const name of ['main.ts', 'notes.md', 'style.css']) {
        await openFromTree(name);
        await check(`${name} open`);
      }
    });

    it('find in files with results', async () => {
      pressKeys(xvfb.display, 'ctrl+shift+f');
      await app.waitFor(() => document.activeElement?.classList.contains('workspace-search-input'), 20000);
      xdotool(xvfb.display, 'type', '--delay', '20', 'needle');
      await app.waitFor(
        () => document.querySelectorAll('.search-result').length >= 2 && !document.querySelector('.search-status'),
        20000,
      );
      await check('find in files');
    });

    it('the palette', async () => {
      pressKeys(xvfb.display, 'ctrl+shift+p');
      await app.waitFor(() => document.activeElement?.classList.contains('palette-input'), 20000);
      await check('palette');
      pressKeys(xvfb.display, 'Escape');
      await app.waitFor(() => !document.querySelector('.palette'), 20000);
    });

    it('the settings drawer', async () => {
      pressKeys(xvfb.display, 'ctrl+comma');
      await app.waitFor(() => !!document.querySelector('.settings-drawer')?.contains(document.activeElement), 20000);
      await check('settings drawer');
      pressKeys(xvfb.display, 'Escape');
      await app.waitFor(() => !document.querySelector('.settings-drawer'), 20000);
    });

    it('a dialog, and the context menu', async () => {
      await app.run(() => document.querySelector('[role="treeitem"][tabindex="0"]').focus());
      await app.waitFor(() => document.activeElement?.getAttribute('role') === 'treeitem', 20000);
      pressKeys(xvfb.display, 'Delete');
      await app.waitFor(() => !!document.querySelector('.delete-dialog')?.contains(document.activeElement), 20000);
      await check('delete confirmation');
      pressKeys(xvfb.display, 'Escape');
      await app.waitFor(() => document.activeElement?.getAttribute('role') === 'treeitem', 20000);

      pressKeys(xvfb.display, 'shift+F10');
      await app.waitFor(
        () => !!document.querySelector('.workspace-context-menu')?.contains(document.activeElement),
        20000,
      );
      await check('context menu');
      pressKeys(xvfb.display, 'Escape');
      await app.waitFor(() => document.activeElement?.getAttribute('role') === 'treeitem', 20000);

      pressKeys(xvfb.display, 'F2');
      await app.waitFor(() => !!document.querySelector('.file-action-dialog')?.contains(document.activeElement), 20000);
      await check('rename dialog');
      pressKeys(xvfb.display, 'Escape');
      await app.waitFor(() => !document.querySelector('.file-action-dialog'), 20000);
    });
  });
}
