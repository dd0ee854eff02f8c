// The page's one client for the desktop host: its commands, the menu
// events, and the shell's dialogs, opener, clipboard and window services.
// The host is looked up on every call, never cached, so the page also runs in
// a plain browser where every file operation fails with a clear error. The
// names, arguments and results are those of contract/bridge.json (bridgeTypes.ts).
import type { AppSettings } from './settingsModel';
import {
  ERROR_CODES,
  type Commands,
  type ErrorCode,
  type Events,
  type FileChange,
  type EncodedText,
  type FileNode,
  type FindRequest,
  type FoundFile,
  type FoundLine,
  type FoundPart,
  type JournalDocument,
  type ReplaceOutcome,
  type ReplaceTarget,
  type SearchResult,
  type ShellServices,
  type TextArgument,
  type TextHandle,
} from './bridgeTypes';

export type {
  EncodedText,
  FileChange,
  FileNode,
  FindRequest,
  FoundFile,
  FoundLine,
  FoundPart,
  JournalDocument,
  ReplaceOutcome,
  ReplaceTarget,
  SearchResult,
};
export { ERROR_CODES };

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
  /** As invoke, but a failure is { error, code }: the error text and, for an error the page acts on, its code. */
  call?(command: string, args?: Record<string, unknown>, receive?: TextReceiver): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  /** Stands for a string argument given as its pieces, sent without joining them into one string. */
  text?(pieces: readonly string[]): TextHandle;
}

/** A host error: its exact text, which it reads as, and the code of an error the page acts on. */
export class HostError extends Error {
  readonly code: ErrorCode | undefined;
  constructor(message: string, code?: ErrorCode) {
    super(message);
    this.name = 'HostError';
    this.code = code;
  }
  override toString(): string {
    return this.message;
  }
}

/** The code of a host error the page acts on; undefined for any other failure. */
export function errorCode(error: unknown): ErrorCode | undefined {
  return error instanceof HostError ? error.code : undefined;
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

type Calls = Commands & ShellServices;
type Name = keyof Calls;

/** A failure as the bridge's `call` gives it: { error, code }. */
function hostError(failure: unknown): unknown {
  if (typeof failure !== 'object' || failure === null || typeof (failure as { error?: unknown }).error !== 'string')
    return failure;
  const { error, code } = failure as { error: string; code?: unknown };
  const known = Object.values(ERROR_CODES).find((candidate) => candidate === code);
  return new HostError(error, known);
}

/** Runs a command or service of the contract, with its arguments and result as the contract types them. */
async function invokeHost<C extends Name>(
  host: HostBridge,
  command: C,
  args: Calls[C]['args'],
  receive?: TextReceiver,
): Promise<unknown> {
  // A receiver goes only with the calls that take their text in parts.
  const rest: [TextReceiver] | [] = receive ? [receive] : [];
  if (typeof host.call !== 'function') return host.invoke(command, args, ...rest);
  try {
    return await host.call(command, args, ...rest);
  } catch (failure) {
    throw hostError(failure);
  }
}

async function call<C extends Name>(command: C, args: Calls[C]['args']): Promise<Calls[C]['result']> {
  const host = bridge();
  if (!host) throw new Error(HOST_UNAVAILABLE_MESSAGE);
  return (await invokeHost(host, command, args)) as Calls[C]['result'];
}

/** A document's text as a command's string argument: its pieces as they are, where the bridge takes them. */
function asArgument(text: DocumentText): TextArgument {
  if (typeof text === 'string') return text;
  const host = bridge();
  return host && typeof host.text === 'function' ? host.text(text) : text.join('');
}

// Host commands, with exactly the argument keys the host decodes.

export const listDir = (path: string) => call('list_dir', { path });
export const readTextFile = (path: string) => call('read_text_file', { path });
/** read_text_file, its text given to `receive` part by part while the rest is still on its way. */
export async function readTextFileInParts(path: string, receive: TextReceiver): Promise<void> {
  const host = bridge();
  if (!host) throw new Error(HOST_UNAVAILABLE_MESSAGE);
  const answer = await invokeHost(host, 'read_text_file', { path }, receive);
  if (typeof answer === 'string') receive(answer, true);
}
export const writeFile = async (path: string, content: string): Promise<void> =>
  void (await call('write_file', { path, content }));
export const createTextFile = async (path: string): Promise<void> => void (await call('create_text_file', { path }));
export const createDirectory = async (path: string): Promise<void> => void (await call('create_directory', { path }));
export const renamePath = async (path: string, newPath: string): Promise<void> =>
  void (await call('rename_path', { path, newPath }));
export const deletePath = async (path: string): Promise<void> => void (await call('delete_path', { path }));
/** Answers the path of the file it wrote. */
export const openPrintPreview = (name: string, html: string) => call('open_print_preview', { name, html });

/** The host's token for a file's identity on disk; "" when nothing is at the path. */
export const fileIdentity = (path: string) => call('file_identity', { path });
/**
 * Saves only while the file still has the identity `expected` ("" meaning
 * nothing may be there); answers the identity of the file as written.
 */
export const saveTextFile = (path: string, content: DocumentText, expected: string) =>
  call('save_text_file', { path, content: asArgument(content), expected });

// Files in other encodings, and a file's .editorconfig properties.
/** `encoding` '' decides from the bytes; `fallback` '' means Windows-1252. */
export const readEncodedFile = (path: string, encoding = '', fallback = '') =>
  call('read_encoded_file', { path, encoding, fallback });
/** save_text_file in `encoding`; a character it cannot hold fails the save (cannotHoldText). */
export const saveEncodedFile = (path: string, content: DocumentText, expected: string, encoding: string) =>
  call('save_encoded_file', { path, content: asArgument(content), expected, encoding });
export const cannotHoldText = (encoding: string) => `This text has characters that ${encoding} cannot hold.`;
/** The properties the .editorconfig files above `path` give it, names and values as the library gives them. */
export const editorconfigProperties = (path: string) => call('editorconfig_properties', { path });

/**
 * Handed to the host's journal, which writes it off its main thread. `identity`: the version of the
 * file the text was written against ('' for none); absent in older journals.
 */
export const recoverySave = async (document: JournalDocument): Promise<void> => {
  await call('recovery_save', {
    key: document.key,
    path: document.path,
    name: document.name,
    language: document.language,
    content: document.content,
    identity: document.identity ?? '',
  });
};
export const recoveryDiscard = async (key: string): Promise<void> => void (await call('recovery_discard', { key }));
export const recoveryLoad = () => call('recovery_load', {});

export async function searchInWorkspace(query: string, rootPath: string): Promise<SearchResult[]> {
  if (!isHostAvailable()) return [];
  return call('search_in_workspace', { query, rootPath });
}

// Find and replace in files: a search runs in the host's background and is taken in parts.
export const findInFiles = (rootPath: string, request: FindRequest) => call('find_in_files', { rootPath, request });
export const findInFilesResults = (search: string) => call('find_in_files_results', { search });
export const findInFilesCancel = (search: string) => call('find_in_files_cancel', { search });
export const replaceInFiles = (request: FindRequest & { replacement: string; files: ReplaceTarget[] }) =>
  call('replace_in_files', { request });
/** The edits that replace every match in an open document's text: [line, startColumn, endColumn, newText]. */
export const replaceInText = (request: FindRequest & { replacement: string }, text: string) =>
  call('replace_in_text', { request: { ...request, files: [] }, text });
export const undoReplaceInFiles = (undo: string) => call('undo_replace_in_files', { undo });
// (end of find and replace in files)

/** Called even without a host: the failure then tells the caller to use the defaults. */
export async function loadSettings(): Promise<AppSettings> {
  const host = (globalThis as { __VELLIX_HOST__?: HostBridge }).__VELLIX_HOST__;
  return (await invokeHost(host!, 'load_settings', {})) as AppSettings;
}

/** Null, or the path of the copy the host kept of a settings file that could not be read. */
export async function saveSettings(settings: AppSettings): Promise<string | null> {
  if (!isHostAvailable()) return null;
  // A round trip through JSON drops anything the bridge could not carry.
  return (await call('save_settings', { settings: JSON.parse(JSON.stringify(settings)) as object })) ?? null;
}

/** The tabs of the last session as stored, or null; nothing without a host. */
export async function loadSession(): Promise<unknown> {
  if (!isHostAvailable()) return null;
  return call('load_session', {});
}

export async function saveSession(session: object): Promise<void> {
  if (!isHostAvailable()) return;
  await call('save_session', { session: JSON.parse(JSON.stringify(session)) as object });
}

// Events.

/**
 * Subscribes to a host event and returns the function that ends the
 * subscription. Ending it before the host finished setting it up ends it as
 * soon as the set-up completes, and an ended subscription never calls its
 * handler, so renewing a subscription never delivers one event twice.
 */
export function subscribe<E extends keyof Events>(event: E, handler: (payload: Events[E]) => void): () => void {
  const host = bridge();
  if (!host) return () => {};
  let ended = false;
  let unlisten: (() => void) | null = null;
  host
    .listen(event, (payload) => {
      if (!ended) handler(payload as Events[E]);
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
  const args: ShellServices['shell.dialog.open']['args'] = { directory: options.directory };
  if (options.title !== undefined) args.title = options.title;
  const chosen: unknown = await call('shell.dialog.open', args);
  return typeof chosen === 'string' ? chosen : null;
}

export async function saveDialog(options: { title: string; defaultPath: string }): Promise<string | null> {
  const chosen: unknown = await call('shell.dialog.save', { title: options.title, defaultPath: options.defaultPath });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

export const showMessage = async (title: string, message: string): Promise<void> =>
  void (await call('shell.dialog.message', { title, message }));
export const openUrl = async (url: string): Promise<void> => void (await call('shell.opener.open_url', { url }));
export const revealPath = async (path: string): Promise<void> => void (await call('shell.opener.reveal', { path }));
export const watchFile = async (path: string): Promise<void> => void (await call('shell.watch.add', { path }));
export const unwatchFile = async (path: string): Promise<void> => void (await call('shell.watch.remove', { path }));

/** Heard when a watched file changed, was replaced, deleted or moved away. */
export const FILE_CHANGED_EVENT = 'file-changed-on-disk';

/** The web view's clipboard first; the host's when that is refused (as it can be in WebKitGTK). */
export async function writeClipboardText(text: string): Promise<void> {
  try {
    if (!navigator.clipboard) throw new Error('Clipboard is not available.');
    await navigator.clipboard.writeText(text);
  } catch (error) {
    if (!isHostAvailable()) throw error;
    await call('shell.clipboard.write_text', { text });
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
export const setUnsavedWork = async (unsaved: boolean): Promise<void> =>
  void (await call('shell.window.set_unsaved_work', { unsaved }));

/** Issues a close request for the window; it reaches `onCloseRequested` like any other. */
export const requestWindowClose = async (): Promise<void> => void (await call('shell.window.close', {}));
export const destroyWindow = async (): Promise<void> => void (await call('shell.window.destroy', {}));
/** Has the page's process collect the page's garbage soon. */
export const releasePageMemory = async (): Promise<void> => void (await call('shell.page.release_memory', {}));
