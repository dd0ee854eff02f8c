// The light languages of large-file mode: the colouring of JavaScript, TypeScript, CSS and HTML
// from their tokenizers alone, with none of the worker services registered for the full ones.
import { monaco } from './monacoSetup';
import { lightLanguageIds } from '../base/largeFile';
import * as javascript from 'monaco-editor/languages/definitions/javascript/javascript.js';
import * as typescript from 'monaco-editor/languages/definitions/typescript/typescript.js';
import * as css from 'monaco-editor/languages/definitions/css/css.js';
import * as scss from 'monaco-editor/languages/definitions/scss/scss.js';
import * as less from 'monaco-editor/languages/definitions/less/less.js';
import * as html from 'monaco-editor/languages/definitions/html/html.js';

type Definition = { conf: monaco.languages.LanguageConfiguration; language: monaco.languages.IMonarchLanguage };
const definitions: Record<string, Definition> = { javascript, typescript, css, scss, less, html };

let registered = false;

export function registerLightLanguages(): void {
  if (registered) return;
  registered = true;
  for (const [full, light] of lightLanguageIds()) {
    const definition = definitions[full];
    if (!definition) continue;
    monaco.languages.register({ id: light });
    monaco.languages.setLanguageConfiguration(light, definition.conf);
    monaco.languages.setMonarchTokensProvider(light, definition.language);
  }
}
