// The page's one client for the desktop host: its commands, the menu
// events, and the shell's dialogs, opener, clipboard and window services.
// The host is looked up on every call, never cached, so the page also runs in
// a plain browser where every file operation fails with a clear error.
import type { AppSettings } from '../settings/settingsModel';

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

/**
 * Takes a text in parts, in order; `first` drops what came before (the text starts over).
 * `plainLineFeeds` comes with a part the host found plain (tabs, line feeds and printable ASCII
 * only): its number of line feeds.
 */
export type TextReceiver = (part: string, first: boolean, plainLineFeeds?: number) => void;

/** A document's text: one string, or the pieces the editor keeps it in, in order. */
export type DocumentText = string | readonly string[];

export interface HostBridge {
  /**
   * Runs a command. With `receive`, a text answer is given to it in parts as they arrive (`first`
   * starts the text over) and the promise ends with null; a host that answers whole ends with the text.
   */
  invoke(command: string, args?: Record<string, unknown>, receive?: TextReceiver): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  /** Stands for a string argument given as its pieces, sent without joining them into one string. */
  text?(pieces: readonly string[]): unknown;
}

declare global {
  interface Window {
    __VELLIX_HOST__?: HostBridge;
  }
}

export const HOST_UNAVAILABLE_MESSAGE = 'The desktop runtime is not available.';

function bridge(): HostBridge | undefined {
  const candidate = (globalThis as { __VELLIX_HOST__?: HostBridge }).__VELLIX_HOST__;
  return candidate && typeof candidate.invoke === 'function' ? candidate : undefined;
}

export function isHostAvailable(): boolean {
  return bridge() !== undefined;
}

/** An error raised in the page reads "Error: <message>"; a host error string reads as itself. */
export function errorText(error: unknown): string {
  return String(error);
}

async function call<T>(command: string, args: Record<string, unknown>): Promise<T> {
  const host = bridge();
  if (!host) throw new Error(HOST_UNAVAILABLE_MESSAGE);
  return (await host.invoke(command, args)) as T;
}

/** A document's text as a command's string argument: its pieces as they are, where the bridge takes them. */
function asArgument(text: DocumentText): unknown {
  if (typeof text === 'string') return text;
  const host = bridge();
  return host && typeof host.text === 'function' ? host.text(text) : text.join('');
}

// Host commands, with exactly the argument keys the host decodes.

export const listDir = (path: string) => call<FileNode>('list_dir', { path });
export const readTextFile = (path: string) => call<string>('read_text_file', { path });
/** read_text_file, its text given to `receive` part by part while the rest is still on its way. */
export async function readTextFileInParts(path: string, receive: TextReceiver): Promise<void> {
  const host = bridge();
  if (!host) throw new Error(HOST_UNAVAILABLE_MESSAGE);
  const answer = await host.invoke('read_text_file', { path }, receive);
  if (typeof answer === 'string') receive(answer, true);
}
export const writeFile = (path: string, content: string) => call<void>('write_file', { path, content });
export const createTextFile = (path: string) => call<void>('create_text_file', { path });
export const createDirectory = (path: string) => call<void>('create_directory', { path });
export const renamePath = (path: string, newPath: string) => call<void>('rename_path', { path, newPath });
export const deletePath = (path: string) => call<void>('delete_path', { path });
export const openPrintPreview = (name: string, html: string) => call<void>('open_print_preview', { name, html });

/** The host's token for a file's identity on disk; "" when nothing is at the path. */
export const fileIdentity = (path: string) => call<string>('file_identity', { path });
/**
 * Saves only while the file still has the identity `expected` ("" meaning
 * nothing may be there); answers the identity of the file as written.
 */
export const saveTextFile = (path: string, content: DocumentText, expected: string) =>
  call<string>('save_text_file', { path, content: asArgument(content), expected });
export const CHANGED_ON_DISK_MESSAGE = 'The file has changed on disk.';

// Files in other encodings, and a file's .editorconfig properties.
/** A file opened in the encoding its mark, UTF-8, its .editorconfig, the detector or the fallback decided. */
export interface EncodedText {
  /** The text; a byte order mark stays at its start as U+FEFF. */
  text: string;
  /** ICU's name of the encoding ("UTF-16LE", "windows-1252", "Shift_JIS", ...). */
  encoding: string;
  bom: boolean;
  decidedBy: 'bom' | 'utf8' | 'editorconfig' | 'detector' | 'chosen' | 'default';
  /** The charset detector's confidence (0 to 100) when it decided, else 0. */
  confidence: number;
}
/** `encoding` '' decides from the bytes; `fallback` '' means Windows-1252. */
export const readEncodedFile = (path: string, encoding = '', fallback = '') =>
  call<EncodedText>('read_encoded_file', { path, encoding, fallback });
/** save_text_file in `encoding`; a character it cannot hold fails the save (cannotHoldText). */
export const saveEncodedFile = (path: string, content: DocumentText, expected: string, encoding: string) =>
  call<string>('save_encoded_file', { path, content: asArgument(content), expected, encoding });
export const cannotHoldText = (encoding: string) => `This text has characters that ${encoding} cannot hold.`;
/** The properties the .editorconfig files above `path` give it, names and values as the library gives them. */
export const editorconfigProperties = (path: string) => call<Record<string, string>>('editorconfig_properties', { path });

/** One document's unsaved text, as the recovery journal keeps it. */
export interface JournalDocument {
  key: string;
  path: string;
  name: string;
  language: string;
  content: string;
  /** The version of the file the text was written against ('' for none); absent in older journals. */
  identity?: string;
}
/** Handed to the host's journal, which writes it off its main thread. */
export const recoverySave = (document: JournalDocument) =>
  call<void>('recovery_save', {
    key: document.key,
    path: document.path,
    name: document.name,
    language: document.language,
    content: document.content,
    identity: document.identity ?? '',
  });
export const recoveryDiscard = (key: string) => call<void>('recovery_discard', { key });
export const recoveryLoad = () => call<{ documents: JournalDocument[]; damaged: number }>('recovery_load', {});

export async function searchInWorkspace(query: string, rootPath: string): Promise<SearchResult[]> {
  if (!isHostAvailable()) return [];
  return call<SearchResult[]>('search_in_workspace', { query, rootPath });
}

/** Called even without a host: the failure then tells the caller to use the defaults. */
export async function loadSettings(): Promise<AppSettings> {
  const host = (globalThis as { __VELLIX_HOST__?: HostBridge }).__VELLIX_HOST__;
  return (await host!.invoke('load_settings', {})) as AppSettings;
}

/** Null, or the path of the copy the host kept of a settings file that could not be read. */
export async function saveSettings(settings: AppSettings): Promise<string | null> {
  if (!isHostAvailable()) return null;
  // A round trip through JSON drops anything the bridge could not carry.
  return (await call<string | null>('save_settings', { settings: JSON.parse(JSON.stringify(settings)) })) ?? null;
}

/** The tabs of the last session as stored, or null; nothing without a host. */
export async function loadSession(): Promise<unknown> {
  if (!isHostAvailable()) return null;
  return call<unknown>('load_session', {});
}

export async function saveSession(session: object): Promise<void> {
  if (!isHostAvailable()) return;
  await call<void>('save_session', { session: JSON.parse(JSON.stringify(session)) });
}

// Events.

/**
 * Subscribes to a host event and returns the function that ends the
 * subscription. Ending it before the host finished setting it up ends it as
 * soon as the set-up completes, and an ended subscription never calls its
 * handler, so renewing a subscription never delivers one event twice.
 */
export function subscribe(event: string, handler: (payload: unknown) => void): () => void {
  const host = bridge();
  if (!host) return () => {};
  let ended = false;
  let unlisten: (() => void) | null = null;
  host
    .listen(event, (payload) => {
      if (!ended) handler(payload);
    })
    .then(
      (stop) => {
        if (ended) stop();
        else unlisten = stop;
      },
      () => {},
    );
  return () => {
    if (ended) return;
    ended = true;
    unlisten?.();
    unlisten = null;
  };
}

// Shell services.

export async function openDialog(options: { directory: boolean; title?: string }): Promise<string | null> {
  const args: Record<string, unknown> = { directory: options.directory };
  if (options.title !== undefined) args.title = options.title;
  const chosen = await call<unknown>('shell.dialog.open', args);
  return typeof chosen === 'string' ? chosen : null;
}

export async function saveDialog(options: { title: string; defaultPath: string }): Promise<string | null> {
  const chosen = await call<unknown>('shell.dialog.save', { title: options.title, defaultPath: options.defaultPath });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

export const showMessage = (title: string, message: string) => call<void>('shell.dialog.message', { title, message });
export const openUrl = (url: string) => call<void>('shell.opener.open_url', { url });
export const revealPath = (path: string) => call<void>('shell.opener.reveal', { path });
export const watchFile = (path: string) => call<void>('shell.watch.add', { path });
export const unwatchFile = (path: string) => call<void>('shell.watch.remove', { path });

/** Heard when a watched file changed, was replaced, deleted or moved away. */
export const FILE_CHANGED_EVENT = 'file-changed-on-disk';
export interface FileChange {
  path: string;
  /** Its identity now; "" when nothing is at the path any more. */
  identity: string;
}

/** The web view's clipboard first; the host's when that is refused (as it can be in WebKitGTK). */
export async function writeClipboardText(text: string): Promise<void> {
  try {
    if (!navigator.clipboard) throw new Error('Clipboard is not available.');
    await navigator.clipboard.writeText(text);
  } catch (error) {
    if (!isHostAvailable()) throw error;
    await call<void>('shell.clipboard.write_text', { text });
  }
}

export interface CloseRequest {
  preventDefault(): void;
}

/**
 * Delivers the window's close requests to `handler`. A request the handler
 * does not prevent closes the window. Only subscribed with a host present.
 */
export function onCloseRequested(handler: (request: CloseRequest) => void): () => void {
  if (!isHostAvailable()) return () => {};
  let guardOn = true;
  void call('shell.window.set_close_guard', { enabled: true }).catch(() => {});
  const end = subscribe('window-close-requested', () => {
    let prevented = false;
    handler({ preventDefault: () => (prevented = true) });
    if (!prevented) void destroyWindow().catch(() => {});
  });
  return () => {
    end();
    if (guardOn) {
      guardOn = false;
      void call('shell.window.set_close_guard', { enabled: false }).catch(() => {});
    }
  };
}

/** Tells the host whether the page holds unsaved work; it refuses reloads and navigation meanwhile. */
export const setUnsavedWork = (unsaved: boolean) => call<void>('shell.window.set_unsaved_work', { unsaved });

/** Issues a close request for the window; it reaches `onCloseRequested` like any other. */
export const requestWindowClose = () => call<void>('shell.window.close', {});
export const destroyWindow = () => call<void>('shell.window.destroy', {});
/** Has the page's process collect the page's garbage soon. */
export const releasePageMemory = () => call<void>('shell.page.release_memory', {});
