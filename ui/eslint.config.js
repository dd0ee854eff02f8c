// The page's structure, checked by the build: no import circles, and dependencies pointing one
// way: views → services → state → base, with the editor adapter beside the services; nothing but
// a view, or the composition root, imports a view; and the store changes only through named
// actions. The type check itself is tsc's.
import tseslint from 'typescript-eslint';
import importX from 'eslint-plugin-import-x';
import boundaries from 'eslint-plugin-boundaries';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';

// Each layer is a folder of app/; main.tsx is the composition root.
const layers = Object.fromEntries(
  ['base', 'state', 'services', 'editor', 'views'].map((layer) => [layer, [`app/${layer}/**`]]),
);
layers.root = ['app/main.tsx'];
const allow = (from, ...to) => ({ from: { element: { type: from } }, allow: { to: { element: { types: to } } } });

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**', 'tests/browser/**', 'public/**'] },
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { parser: tseslint.parser },
    plugins: { 'import-x': importX },
    settings: {
      ...importX.flatConfigs.typescript.settings,
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: 'tsconfig.json' })],
    },
    rules: {
      'import-x/no-cycle': ['error', { ignoreExternal: true, includeTypes: true }],
    },
  },
  {
    files: ['app/**/*.{ts,tsx}'],
    plugins: { boundaries },
    settings: {
      ...importX.flatConfigs.typescript.settings,
      'import/resolver': { typescript: { project: 'tsconfig.json' } },
      // The first match wins: the root before the views it is one of.
      'boundaries/elements': [
        { type: 'root', mode: 'full', pattern: layers.root },
        ...['base', 'state', 'services', 'editor', 'views'].map((type) => ({
          type,
          mode: 'full',
          pattern: layers[type],
        })),
      ],
    },
    rules: {
      'boundaries/dependencies': [
        'error',
        {
          default: 'disallow',
          policies: [
            allow('base', 'base'),
            allow('state', 'state', 'base'),
            allow('services', 'services', 'state', 'base'),
            allow('editor', 'editor', 'state', 'base'),
            allow('views', 'views', 'editor', 'services', 'state', 'base'),
            allow('root', 'root', 'views', 'editor', 'services', 'state', 'base'),
          ],
        },
      ],
      'boundaries/no-unknown-files': 'error',
    },
  },
  {
    // One store, changed only through its slices' named actions.
    files: ['app/**/*.{ts,tsx}'],
    ignores: ['app/state/store.ts'],
    rules: {
      'no-restricted-syntax': [
        'error',
        {
          selector: "CallExpression[callee.property.name='setState']",
          message: 'Change the store through a named action of its slice (app/state/store.ts).',
        },
        {
          selector: "ImportSpecifier[imported.name='createStore']",
          message: 'The page has one store: add a slice to app/state/store.ts.',
        },
      ],
    },
  },
);
