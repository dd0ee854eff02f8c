// Language of a path, decided by the editor component's language registry in
// registration order. The registry arrives with the editor chunk; until then
// only the two name rules apply.

export interface LanguageEntry {
  id: string;
  extensions?: string[];
}

let registry: readonly LanguageEntry[] = [];

export function setLanguageRegistry(languages: readonly LanguageEntry[]): void {
  registry = languages;
}

// Interpreters named on a "#!" line, by their name without a version
// ("python3.11" is "python").
const INTERPRETERS = new Map<string, string>([
  ...['sh', 'bash', 'dash', 'ash', 'ksh', 'mksh', 'zsh'].map((name) => [name, 'shell'] as const),
  ['python', 'python'],
  ['pypy', 'python'],
  ['node', 'javascript'],
  ['nodejs', 'javascript'],
  ['deno', 'typescript'],
  ['bun', 'javascript'],
  ['ts-node', 'typescript'],
  ['tsx', 'typescript'],
  ['perl', 'perl'],
  ['ruby', 'ruby'],
  ['php', 'php'],
  ['lua', 'lua'],
  ['luajit', 'lua'],
  ['rscript', 'r'],
  ['pwsh', 'powershell'],
  ['powershell', 'powershell'],
  ['tclsh', 'tcl'],
  ['wish', 'tcl'],
  ['julia', 'julia'],
  ['swift', 'swift'],
  ['scala', 'scala'],
  ['elixir', 'elixir'],
]);

/** The language a "#!" first line names, or null. */
export function shebangLanguage(text: string): string | null {
  if (!text.startsWith('#!')) return null;
  const end = text.indexOf('\n');
  const words = text
    .slice(2, end < 0 ? Math.min(text.length, 256) : end)
    .trim()
    .split(/\s+/);
  let program = words.shift() ?? '';
  if (program.slice(program.lastIndexOf('/') + 1) === 'env') {
    // env's own options and variable settings come before the program.
    program = words.find((word) => !word.startsWith('-') && !word.includes('=')) ?? '';
  }
  const name = program
    .slice(program.lastIndexOf('/') + 1)
    .toLowerCase()
    .replace(/[\d.]+$/, '');
  return INTERPRETERS.get(name) ?? null;
}

/**
 * The language of `path` by its name; an extensionless file whose first
 * line is "#!" takes the interpreter's language instead.
 */
export function detectLanguageIn(languages: readonly LanguageEntry[], path: string, text?: string): string {
  const lower = path.toLowerCase();
  const name = lower.slice(lower.lastIndexOf('/') + 1);
  if (name === 'dockerfile') return 'dockerfile';
  if (name === 'makefile') return 'makefile';
  for (const language of languages) {
    for (const extension of language.extensions ?? []) {
      if (lower.endsWith(extension.toLowerCase())) return language.id;
    }
  }
  // A leading dot names a hidden file, not an extension.
  if (text !== undefined && !name.slice(1).includes('.')) {
    const language = shebangLanguage(text);
    if (language && (languages.length === 0 || languages.some((entry) => entry.id === language))) return language;
  }
  return 'plaintext';
}

export function detectLanguage(path: string, text?: string): string {
  return detectLanguageIn(registry, path, text);
}

// Languages of prose rather than code. Words typed there are text, not names to complete: no
// list opens by itself, so Enter always gives a new line.
const PROSE = new Set(['plaintext', 'markdown', 'mdx', 'restructuredtext']);

export function isProse(language: string): boolean {
  return PROSE.has(language);
}

/** `path` as shown beside the workspace: relative to `root` when inside it. */
export function relativeToRoot(path: string, root: string | null | undefined): string {
  if (!root) return path;
  if (path === root) return '';
  if (path.startsWith(root + '/')) return path.slice(root.length + 1);
  return path;
}

/** The path up to its last "/", unless that "/" is the first character. */
export function parentPath(path: string): string {
  const at = path.lastIndexOf('/');
  return at > 0 ? path.slice(0, at) : path;
}
