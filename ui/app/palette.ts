// The command palette's model: commands, the providers that supply them, the
// page actions the commands run through, and the rules that turn the typed
// text into the list of entries. The built-in commands come from the action list.
import { isMacPlatform, PALETTE_ACTIONS, platformKey } from './actionTable';
import { runAction } from './actions';
import { treeSelection } from './treeActions';
import type { EditorTab, FileNode } from './store';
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
  PALETTE_ACTIONS.filter((action) => action.palette!.when !== 'treeEntry' || treeSelection.getState().path !== null).map((action) => {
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

// The flattened files of a tree with their lower-cased "name path" texts,
// built once per tree rather than on every keystroke.
const searchable = new WeakMap<FileNode, { files: FileNode[]; haystacks: string[] }>();

function searchableFiles(tree: FileNode | null): { files: FileNode[]; haystacks: string[] } {
  if (!tree) return { files: [], haystacks: [] };
  let entry = searchable.get(tree);
  if (!entry) {
    const files = flattenFiles(tree);
    entry = { files, haystacks: files.map((node) => `${node.name} ${node.path}`.toLowerCase()) };
    searchable.set(tree, entry);
  }
  return entry;
}

function commandMatches(command: PaletteCommand, query: string): boolean {
  return [command.id, command.title, ...(command.keywords ?? [])].join(' ').toLowerCase().includes(query);
}

/**
 * The rows for the typed text: the first 24 matching files (only for a
 * non-empty query), then the matching commands, at most 36 rows. Plain
 * substring matching, no ranking.
 */
export function paletteEntries(text: string, commands: readonly PaletteCommand[], tree: FileNode | null): PaletteEntry[] {
  const query = text.trim().toLowerCase();
  const entries: PaletteEntry[] = [];
  if (query) {
    const { files, haystacks } = searchableFiles(tree);
    for (let i = 0; i < files.length && entries.length < PALETTE_FILE_LIMIT; i++) {
      if (haystacks[i].includes(query)) entries.push({ kind: 'file', node: files[i] });
    }
  }
  for (const command of commands) {
    if (entries.length === PALETTE_ROW_LIMIT) break;
    if (!query || commandMatches(command, query)) entries.push({ kind: 'command', command });
  }
  return entries;
}
