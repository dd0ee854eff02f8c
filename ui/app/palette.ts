// The command palette's model: commands, the providers that supply them, the
// page actions the commands run through, and the rules that turn the typed
// text into the list of entries.
import type { EditorTab, FileNode } from './store';

/** The page actions a palette command acts through; rebuilt when what it refers to changes. */
export interface WorkbenchActions {
  activeTab: EditorTab | null;
  workspaceRoot: string | null;
  closeActiveTab(): void;
  focusCurrentFileSearch(): void;
  focusPalette(): void;
  focusWorkspaceSearch(): void;
  openFilePicker(): void;
  openFolderPicker(): void;
  openGitHubSettings(): void;
  openSettings(): void;
  saveActiveTab(): void;
  togglePalette(): void;
  toggleSidebar(): void;
}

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

export const builtInCommands: CommandProvider = () => [
  {
    id: 'workspace.openFolder',
    title: 'Open Folder',
    shortcut: 'Cmd+Shift+O',
    keywords: ['project', 'folder', 'workspace'],
    run: (actions) => actions.openFolderPicker(),
  },
  {
    id: 'workspace.openFile',
    title: 'Open File',
    shortcut: 'Cmd+O',
    keywords: ['file', 'buffer'],
    run: (actions) => actions.openFilePicker(),
  },
  {
    id: 'editor.save',
    title: 'Save Active File',
    shortcut: 'Cmd+S',
    keywords: ['write', 'save'],
    run: (actions) => actions.saveActiveTab(),
  },
  {
    id: 'editor.find',
    title: 'Focus Find in Current File',
    shortcut: 'Cmd+F',
    keywords: ['search', 'find'],
    run: (actions) => actions.focusCurrentFileSearch(),
  },
  {
    id: 'workspace.find',
    title: 'Find in Files',
    shortcut: 'Cmd+Shift+F',
    keywords: ['search', 'grep', 'find in files'],
    run: (actions) => actions.focusWorkspaceSearch(),
  },
  {
    id: 'ui.commandPalette',
    title: 'Toggle Command Palette',
    shortcut: 'Cmd+P',
    keywords: ['palette', 'command', 'quick open'],
    run: (actions) => actions.togglePalette(),
  },
  {
    id: 'ui.settings',
    title: 'Open Settings',
    shortcut: 'Cmd+,',
    keywords: ['preferences', 'theme', 'font'],
    run: (actions) => actions.openSettings(),
  },
  {
    id: 'github.connect',
    title: 'Connect GitHub',
    keywords: ['github', 'git', 'connect', 'token', 'account'],
    run: (actions) => actions.openGitHubSettings(),
  },
  {
    id: 'ui.sidebar',
    title: 'Toggle Sidebar',
    keywords: ['explorer', 'sidebar'],
    run: (actions) => actions.toggleSidebar(),
  },
  {
    id: 'editor.closeTab',
    title: 'Close Active Tab',
    keywords: ['close', 'tab'],
    run: (actions) => actions.closeActiveTab(),
  },
];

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

/** True on macOS, where shortcuts are spelled with Cmd. */
export function isMacPlatform(platform: string = globalThis.navigator?.platform ?? ''): boolean {
  return /^mac/i.test(platform);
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
