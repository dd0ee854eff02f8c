// Large-file mode: a document this big opens with the features that cost more than they give
// on it turned off (language services in workers, the minimap, folding, word suggestions...).
// Decided when a document's model is made, from its length in UTF-16 units.
import type { editor } from 'monaco-editor';

/**
 * Characters from which a document opens in large-file mode. Chosen by bench/bigfiles/sweep.sh:
 * a language served by a worker spent about 6 s of CPU re-reading a 1 MB JavaScript file after
 * opening it, and keys took up to 0.8 s at the 95th percentile there (0.07 s in large-file mode),
 * while plain text stayed quick up to 4 MB.
 */
export const LARGE_FILE_CHARS = 2 * 1024 * 1024;
export const LARGE_WORKER_FILE_CHARS = 1024 * 1024;

export const LARGE_FILE_STATUS = 'Large file: some features off';

/** Whether a text of `length` UTF-16 units in `language` opens in large-file mode. */
export function isLargeText(length: number, language: string): boolean {
  return length >= (language in LIGHT_LANGUAGES ? LARGE_WORKER_FILE_CHARS : LARGE_FILE_CHARS);
}

// Languages whose services run in a worker over the whole document: a large document gets a
// language of the same colouring (the same tokenizer) without them.
const LIGHT_LANGUAGES: Record<string, string> = {
  javascript: 'vellix-large-javascript',
  typescript: 'vellix-large-typescript',
  css: 'vellix-large-css',
  scss: 'vellix-large-scss',
  less: 'vellix-large-less',
  html: 'vellix-large-html',
  json: 'plaintext',
};

export const lightLanguageIds = (): ReadonlyArray<[string, string]> =>
  Object.entries(LIGHT_LANGUAGES).filter(([, light]) => light !== 'plaintext');

/** The language a document's model gets: its own, or the light one in large-file mode. */
export function modelLanguage(language: string, large: boolean): string {
  return large ? (LIGHT_LANGUAGES[language] ?? language) : language;
}

/** Options over the settings' own while a large document is shown. */
export const LARGE_FILE_OPTIONS: editor.IEditorOptions & editor.IGlobalEditorOptions = {
  // The section headers the minimap would show are looked for in a worker, whatever the minimap,
  // and that worker is sent a copy of the whole document, and each edit after.
  minimap: { enabled: false, showRegionSectionHeaders: false, showMarkSectionHeaders: false },
  // The editor lays a large document out with its lines as they are (see the editor view).
  wordWrap: 'off',
  folding: false,
  codeLens: false,
  colorDecorators: false,
  links: false,
  occurrencesHighlight: 'off',
  selectionHighlight: false,
  quickSuggestions: false,
  suggestOnTriggerCharacters: false,
  wordBasedSuggestions: 'off',
  parameterHints: { enabled: false },
  hover: { enabled: 'off' },
  matchBrackets: 'never',
  bracketPairColorization: { enabled: false },
  guides: { bracketPairs: false, indentation: false, highlightActiveIndentation: false },
  unicodeHighlight: { ambiguousCharacters: false, invisibleCharacters: false, nonBasicASCII: false },
  stickyScroll: { enabled: false },
  renderValidationDecorations: 'off',
  maxTokenizationLineLength: 2000,
};
