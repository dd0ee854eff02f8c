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

export function detectLanguageIn(languages: readonly LanguageEntry[], path: string): string {
  const lower = path.toLowerCase();
  const name = lower.slice(lower.lastIndexOf('/') + 1);
  if (name === 'dockerfile') return 'dockerfile';
  if (name === 'makefile') return 'makefile';
  for (const language of languages) {
    for (const extension of language.extensions ?? []) {
      if (lower.endsWith(extension.toLowerCase())) return language.id;
    }
  }
  return 'plaintext';
}

export function detectLanguage(path: string): string {
  return detectLanguageIn(registry, path);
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
