// The command palette's model: commands, the providers that supply them, the
// page actions the commands run through, and the rules that turn the typed
// text into the list of entries. The built-in commands come from the action list.
import { isMacPlatform, PALETTE_ACTIONS, platformKey } from '../base/actionTable';
import { runAction } from './actions';
import { treeUiStore } from './treeActions';
import type { EditorTab, FileNode } from '../state/store';
import type { WorkbenchActions } from './workbench';

export type { WorkbenchActions };

export { isMacPlatform };

/** The page actions a palette command acts through; rebuilt when what it refers to changes. */
export interface PaletteCommand {
  id: string;
  title: string;
  /** A key hint shown beside the title; display only. */
  shortcut?: string;
  keywords?: string[];
  run(actions: WorkbenchActions): void;
}

export type CommandProvider = (actions: WorkbenchActions) => PaletteCommand[];

export type PaletteEntry = { kind: 'file'; node: FileNode } | { kind: 'command'; command: PaletteCommand };

/** Providers of further commands, in registration order. */
export class CommandProviderRegistry {
  readonly commandProviders: CommandProvider[] = [];

  registerCommandProvider(provider: CommandProvider): void {
    this.commandProviders.push(provider);
  }

  getCommandProviders(): readonly CommandProvider[] {
    return this.commandProviders;
  }
}

/** The page's one registry. The page registers nothing itself. */
export const commandProviderRegistry = new CommandProviderRegistry();

/**
 * The page's own commands: the actions of the action list that have a palette entry, in its
 * order, each with the menu's title and key. They run the action itself, as its menu item does.
 */
export const builtInCommands: CommandProvider = () =>
  PALETTE_ACTIONS.filter(
    (action) => action.palette!.when !== 'treeEntry' || treeUiStore.getState().selectedPath !== null,
  ).map((action) => {
    const shortcut = platformKey(action);
    return {
      id: action.palette!.id,
      title: action.title,
      ...(shortcut ? { shortcut } : {}),
      keywords: [...action.palette!.keywords],
      run: () => runAction(action.id),
    };
  });

/** The built-in commands, then each registered provider's, in registration order. */
export function collectCommands(
  actions: WorkbenchActions,
  providers: readonly CommandProvider[] = commandProviderRegistry.getCommandProviders(),
): PaletteCommand[] {
  return [builtInCommands, ...providers].flatMap((provider) => provider(actions));
}

/** Every file of the tree, depth first in the host's order; collapsed folders included. */
export function flattenFiles(tree: FileNode | null): FileNode[] {
  const files: FileNode[] = [];
  if (!tree) return files;
  // An explicit stack: a deep tree must not exhaust the call stack.
  const stack: FileNode[] = [tree];
  while (stack.length) {
    const node = stack.pop()!;
    if (!node.isDir) {
      files.push(node);
      continue;
    }
    for (let i = node.children.length - 1; i >= 0; i--) stack.push(node.children[i]);
  }
  return files;
}

/**
 * A shortcut hint in the platform's own words: commands spell the primary
 * modifier "Cmd", which reads "Ctrl" everywhere but macOS.
 */
export function shortcutLabel(shortcut: string, mac: boolean = isMacPlatform()): string {
  return mac ? shortcut : shortcut.replace(/(^|\+)Cmd(?=\+|$)/g, '$1Ctrl');
}

export const PALETTE_FILE_LIMIT = 24;
export const PALETTE_ROW_LIMIT = 36;

// The flattened files of a tree with their lower-cased names and "name path" texts,
// built once per tree rather than on every keystroke.
interface SearchableFiles {
  files: FileNode[];
  names: string[];
  haystacks: string[];
}

const searchable = new WeakMap<FileNode, SearchableFiles>();

function searchableFiles(tree: FileNode | null): SearchableFiles {
  if (!tree) return { files: [], names: [], haystacks: [] };
  let entry = searchable.get(tree);
  if (!entry) {
    const files = flattenFiles(tree);
    const names = files.map((node) => node.name.toLowerCase());
    entry = { files, names, haystacks: files.map((node, i) => `${names[i]} ${node.path.toLowerCase()}`) };
    searchable.set(tree, entry);
  }
  return entry;
}

function commandMatches(command: PaletteCommand, query: string): boolean {
  return [command.id, command.title, ...(command.keywords ?? [])].join(' ').toLowerCase().includes(query);
}

/** How well a file's name answers the query, best first; a file whose path alone matches ranks last. */
const FileRank = {
  /** The name, or the name without its last extension, is the query: "sort" for sort.c. */
  WholeName: 0,
  /** The name begins with the query. */
  NameStart: 1,
  /** A word of the name begins with the query: "sort" in lru_sort.rst or quickSort.ts. */
  NameWord: 2,
  /** The name holds the query elsewhere. */
  NameInside: 3,
  /** Only the path holds it. */
  PathOnly: 4,
} as const;
type FileRank = (typeof FileRank)[keyof typeof FileRank];
const RANKS = 5;

// Letter classes with a quick answer for ASCII, which nearly every file name is made of.
function isLetterOrDigit(ch: string): boolean {
  const code = ch.charCodeAt(0);
  if (code < 128) return (code >= 48 && code <= 57) || ((code | 32) >= 97 && (code | 32) <= 122);
  return /[\p{L}\p{N}]/u.test(ch);
}
const isSmall = (ch: string) => (ch.charCodeAt(0) < 128 ? ch >= 'a' && ch <= 'z' : /\p{Ll}/u.test(ch));
const isCapital = (ch: string) => (ch.charCodeAt(0) < 128 ? ch >= 'A' && ch <= 'Z' : /\p{Lu}/u.test(ch));

function isWordStart(name: string, at: number): boolean {
  const before = name[at - 1];
  if (!isLetterOrDigit(before)) return true;
  // A capital after a small letter starts a word of a camel-cased name.
  return isSmall(before) && isCapital(name[at]);
}

function fileRank(node: FileNode, lowerName: string, query: string): FileRank {
  const at = lowerName.indexOf(query);
  if (at < 0) return FileRank.PathOnly;
  if (at > 0) {
    // Lower-casing may change a name's length (İ); then its capitals cannot be placed.
    const cased = node.name.length === lowerName.length ? node.name : lowerName;
    for (let from = at; from >= 0; from = lowerName.indexOf(query, from + 1)) {
      if (isWordStart(cased, from)) return FileRank.NameWord;
    }
    return FileRank.NameInside;
  }
  const dot = lowerName.lastIndexOf('.');
  return lowerName.length === query.length || (dot > 0 && dot === query.length)
    ? FileRank.WholeName
    : FileRank.NameStart;
}

/**
 * The rows for the typed text: the 24 best matching files (only for a non-empty query), then the
 * matching commands, at most 36 rows. A file matches when its name or path holds the query; files
 * whose name matches come first, best match first (see FileRank), and files of one rank keep the
 * tree's order. Commands keep their order.
 */
export function paletteEntries(
  text: string,
  commands: readonly PaletteCommand[],
  tree: FileNode | null,
): PaletteEntry[] {
  const query = text.trim().toLowerCase();
  const entries: PaletteEntry[] = [];
  if (query) {
    const { files, names, haystacks } = searchableFiles(tree);
    const ranked: FileNode[][] = Array.from({ length: RANKS }, () => []);
    for (let i = 0; i < files.length && ranked[FileRank.WholeName].length < PALETTE_FILE_LIMIT; i++) {
      if (!haystacks[i].includes(query)) continue;
      const bucket = ranked[fileRank(files[i], names[i], query)];
      if (bucket.length < PALETTE_FILE_LIMIT) bucket.push(files[i]);
    }
    for (const node of ranked.flat().slice(0, PALETTE_FILE_LIMIT)) entries.push({ kind: 'file', node });
  }
  for (const command of commands) {
    if (entries.length === PALETTE_ROW_LIMIT) break;
    if (!query || commandMatches(command, query)) entries.push({ kind: 'command', command });
  }
  return entries;
}
