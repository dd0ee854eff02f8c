// Generated from contract/bridge.json by ui/scripts/bridge-types.mjs; edit the contract, not this.
import type { AppSettings } from './settingsModel';

/** Stands for a string argument given as its pieces (the bridge's `text(pieces)`). */
export interface TextHandle {
  readonly __textHandle?: never;
}
/** A string argument: the string, or its pieces as the bridge took them. */
export type TextArgument = string | TextHandle;

/** A listed folder, or a file in it. */
export interface FileNode {
  name: string;
  path: string;
  isDir: boolean;
  children: FileNode[];
}
/** One matching line of a search across the workspace. */
export interface SearchResult {
  filePath: string;
  line: number;
  column: number;
  preview: string;
}
/** One document's unsaved text, as the recovery journal keeps it. */
export interface JournalDocument {
  key: string;
  path: string;
  name: string;
  language: string;
  content: string;
  identity?: string;
}
/** The journal's documents, and how many of its files failed their check. */
export interface JournalContents {
  documents: JournalDocument[];
  damaged: number;
}
/** A watched file was written, replaced, deleted or moved away; identity is "" when nothing is at the path. */
export interface FileChange {
  path: string;
  identity: string;
}
/** In logical pixels. */
export interface WindowSize {
  width: number;
  height: number;
}
/** What find in files looks for, and where: globs are comma-separated; replacement, when given, has each match come with the text that would replace it. */
export interface FindRequest {
  query: string;
  matchCase: boolean;
  wholeWord: boolean;
  regex: boolean;
  include: string;
  exclude: string;
  searchIgnored: boolean;
  replacement?: string;
}
/** One line with matches; columns are UTF-16 units from the start of the line, text is the line or the part of a long line around its first match, offset the units of the line before text. */
export interface FoundLine {
  line: number;
  text: string;
  offset: number;
  matches: Array<[number, number]>;
  replacements?: string[];
}
/** A file with matches, in the tree's order. */
export interface FoundFile {
  path: string;
  relativePath: string;
  identity: string;
  count: number;
  lines: FoundLine[];
}
/** What a running search found since it was last asked; done once it ended. */
export interface FoundPart {
  files: FoundFile[];
  matches: number;
  fileCount: number;
  more: boolean;
  done: boolean;
}
/** A file to replace in, as the search found it: line (from 1) and column (UTF-16, from 0) name one match, else every match. */
export interface ReplaceTarget {
  path: string;
  identity: string;
  line?: number;
  column?: number;
}
/** Files replaced in, files passed over with the reason, and the handle that undoes the whole replacement. */
export interface ReplaceOutcome {
  replaced: Array<{ path: string; count: number; identity: string }>;
  skipped: Array<{ path: string; reason: string }>;
  undo: string;
}
/** A file opened in the encoding its mark, UTF-8, its .editorconfig, the detector or the fallback decided: the text (a byte order mark stays at its start as U+FEFF), ICU's name of the encoding, whether it had a mark, what decided, and the detector's confidence (0 to 100) when it decided, else 0. */
export interface EncodedText {
  text: string;
  encoding: string;
  bom: boolean;
  decidedBy: 'bom' | 'utf8' | 'editorconfig' | 'detector' | 'chosen' | 'default';
  confidence: number;
}

export interface Commands {
  list_dir: { args: { path: string }; result: FileNode };
  read_text_file: { args: { path: string }; result: string };
  write_file: { args: { path: string; content: TextArgument }; result: null };
  file_identity: { args: { path: string }; result: string };
  save_text_file: { args: { path: string; content: TextArgument; expected: string }; result: string };
  read_encoded_file: { args: { path: string; encoding?: string; fallback?: string }; result: EncodedText };
  save_encoded_file: { args: { path: string; content: TextArgument; expected: string; encoding: string }; result: string };
  editorconfig_properties: { args: { path: string }; result: Record<string, string> };
  create_text_file: { args: { path: string }; result: null };
  create_directory: { args: { path: string }; result: null };
  rename_path: { args: { path: string; newPath: string }; result: null };
  delete_path: { args: { path: string }; result: null };
  search_in_workspace: { args: { query: string; rootPath: string }; result: SearchResult[] };
  find_in_files: { args: { rootPath: string; request: object }; result: { search: string } };
  find_in_files_results: { args: { search: string }; result: FoundPart };
  find_in_files_cancel: { args: { search: string }; result: null };
  replace_in_files: { args: { request: object }; result: ReplaceOutcome };
  replace_in_text: { args: { request: object; text: TextArgument }; result: Array<[number, number, number, string]> };
  undo_replace_in_files: { args: { undo: string }; result: ReplaceOutcome };
  open_print_preview: { args: { name: string; html: TextArgument }; result: string };
  recovery_save: { args: { key: string; path: string; name: string; language: string; identity?: string; content: TextArgument }; result: null };
  recovery_discard: { args: { key: string }; result: null };
  recovery_load: { args: Record<string, never>; result: JournalContents };
  load_settings: { args: Record<string, never>; result: AppSettings };
  save_settings: { args: { settings: object }; result: string | null };
  load_session: { args: Record<string, never>; result: unknown };
  save_session: { args: { session: object }; result: null };
}

export interface ShellServices {
  'shell.dialog.open': { args: { directory?: boolean; title?: string }; result: string | null };
  'shell.dialog.save': { args: { title?: string; defaultPath?: string }; result: string | null };
  'shell.dialog.message': { args: { title?: string; message?: string }; result: null };
  'shell.opener.open_url': { args: { url: string }; result: null };
  'shell.opener.reveal': { args: { path: string }; result: null };
  'shell.clipboard.write_text': { args: { text: TextArgument }; result: null };
  'shell.window.set_close_guard': { args: { enabled: boolean }; result: null };
  'shell.window.set_unsaved_work': { args: { unsaved: boolean }; result: null };
  'shell.window.close': { args: Record<string, never>; result: null };
  'shell.window.destroy': { args: Record<string, never>; result: null };
  'shell.page.release_memory': { args: Record<string, never>; result: null };
  'shell.watch.add': { args: { path: string }; result: null };
  'shell.watch.remove': { args: { path: string }; result: null };
  'shell.window.inner_size': { args: Record<string, never>; result: WindowSize };
  'shell.window.outer_size': { args: Record<string, never>; result: WindowSize };
  'shell.window.title': { args: Record<string, never>; result: string };
  'shell.window.is_visible': { args: Record<string, never>; result: boolean };
  'shell.app.name': { args: Record<string, never>; result: string };
}

export interface Events {
  'native-menu-command': string;
  'native-menu-settings': null;
  'native-open-paths': string[];
  'window-close-requested': null;
  'file-changed-on-disk': FileChange;
}

export type ErrorCode = 'not_found' | 'changed_on_disk';

/** The errors the page acts on, by their code. */
export const ERROR_CODES = {
  notFound: 'not_found',
  changedOnDisk: 'changed_on_disk',
} as const satisfies Record<string, ErrorCode>;
