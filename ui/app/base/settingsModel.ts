// The settings record as the page holds it, its defaults, and the pure rules
// that build a new record from the current one (records are never patched).

export interface GitHubConnectionSettings {
  connected: boolean;
  token: string;
  username: string;
}

export interface PersistedWorkspaceState {
  rootPath: string | null;
  expandedNodes: string[];
}

export interface AppSettings {
  theme: string;
  fontFamily: string;
  fontSize: number;
  tabSize: number;
  wordWrap: string;
  autosave: boolean;
  github: GitHubConnectionSettings;
  workspace: PersistedWorkspaceState;
  recentFiles: string[];
  recentFolders: string[];
  /** The page's zoom in percent. Files written before it existed lack it; the file has it only when not 100. */
  zoom: number;
  /**
   * The encoding a file is read in when nothing else decides it; '' means Windows-1252. Files
   * written before it existed lack it; the file has it only when set.
   */
  fallbackEncoding: string;
}

/**
 * The settings as the page keeps them: the record without the open folder, which the workspace
 * owns; the record saved is a projection of both (settingsRecord in settingsSync).
 */
export type PageSettings = Omit<AppSettings, 'workspace'>;

export const RECENT_LIMIT = 12;

export function defaultSettings(): AppSettings {
  return {
    theme: 'ember',
    fontFamily: 'JetBrains Mono',
    fontSize: 14,
    tabSize: 2,
    wordWrap: 'off',
    autosave: false,
    github: { connected: false, token: '', username: '' },
    workspace: { rootPath: null, expandedNodes: [] },
    recentFiles: [],
    recentFolders: [],
    zoom: 100,
    fallbackEncoding: '',
  };
}

const LEGACY_THEMES = new Set(['midnight', 'sublime']);

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Overlays a loaded record on the page defaults, nested records key by key. */
export function mergeLoadedSettings(loaded: unknown): AppSettings {
  const defaults = defaultSettings();
  if (!isRecord(loaded)) return defaults;
  const merged = { ...defaults, ...loaded } as AppSettings;
  merged.github = { ...defaults.github, ...(isRecord(loaded.github) ? loaded.github : {}) };
  merged.workspace = { ...defaults.workspace, ...(isRecord(loaded.workspace) ? loaded.workspace : {}) };
  if (LEGACY_THEMES.has(merged.theme)) merged.theme = 'ember';
  return merged;
}

function pushFront(list: readonly string[], path: string): string[] {
  return [path, ...list.filter((entry) => entry !== path)].slice(0, RECENT_LIMIT);
}

/** The record with `path` at the front of `recentFiles`, without duplicates, at most 12. */
export function withRecentFile<S extends PageSettings>(settings: S, path: string): S {
  return { ...settings, recentFiles: pushFront(settings.recentFiles, path) };
}

/** The record with every entry equal to `path` dropped from `recentFiles`. */
export function withoutRecentFile<S extends PageSettings>(settings: S, path: string): S {
  return { ...settings, recentFiles: settings.recentFiles.filter((entry) => entry !== path) };
}

/** The settings after a folder became the workspace: first among the recent folders. */
export function withOpenedFolder<S extends PageSettings>(settings: S, path: string): S {
  return { ...settings, recentFolders: pushFront(settings.recentFolders, path) };
}
