// Opening documents: the one way a file becomes a tab (a click, the palette, a find result, the
// command line, a drop, the last session), recovered drafts, new untitled documents, and the
// list of recent files as opening keeps it.
import type { StoreApi } from 'zustand/vanilla';
import { withRecentFile, withoutRecentFile } from '../base/settingsModel';
import type { DocumentDeps } from './documentDeps';
import type { DocumentText } from './documentText';
import type { IncomingText, RevealTarget } from '../state/editorBridge';
import * as host from '../base/hostClient';
import { documentIdentity, isDirty, lastSegment, newTabRecord, type EditorTab, type UiStore } from '../state/store';

export type { RevealTarget } from '../state/editorBridge';

export interface OpenOptions {
  preview?: boolean;
  /** A missing file goes to the banner even when it is a recent file (which is otherwise only taken off the list). */
  reportMissing?: boolean;
  /**
   * Restoring the last session: the tab opens behind the one shown, a file that cannot be read is
   * left out without a word, and the list of recent files stays as it is.
   */
  restoring?: boolean;
  reveal?: RevealTarget;
}

/** A document from the recovery journal, with the version of its file it was written against. */
export interface RecoveredDocument {
  key: string;
  path: string;
  name: string;
  language: string;
  content: string;
  /** Absent in journals written before versions were kept: the file then counts as changed. */
  identity?: string;
}

/** Stands for a version of a file that no file ever has: a save against it always asks first. */
export const UNKNOWN_IDENTITY = 'unknown';

export function isNotFoundError(error: unknown): boolean {
  return host.errorCode(error) === host.ERROR_CODES.notFound;
}

/** The name of the n-th untitled document: "untitled", "untitled 2", ... */
export function untitledName(openUntitled: number): string {
  const n = openUntitled + 1;
  return n === 1 ? 'untitled' : `untitled ${n}`;
}

export interface RecoveryOpenDeps {
  store: StoreApi<UiStore>;
  peekFile: (path: string) => Promise<{ identity: string; text: string }>;
  adoptIdentity: (path: string, identity: string, changed: boolean) => void;
}

/**
 * Puts a journaled document back as a dirty tab, through the same record as every other tab. It
 * answers to the version of its file it was journaled against: when the file changed since
 * (another program wrote it after the end), the tab shows the notice and its first save asks.
 * Answers whether a tab was opened.
 */
export async function openRecoveredDocument(deps: RecoveryOpenDeps, document: RecoveredDocument): Promise<boolean> {
  const state = () => deps.store.getState();
  // Opened meanwhile (a file from the command line): the journal copy stays until it is dealt with.
  const taken = () =>
    state().tabs.some((tab) => tab.id === document.key || (document.path !== '' && tab.path === document.path));
  if (taken()) return false;
  let unchanged = false;
  if (document.path) {
    const journaled = document.identity ?? UNKNOWN_IDENTITY;
    let onDisk: { identity: string; text: string } | null = null;
    try {
      onDisk = await deps.peekFile(document.path);
    } catch {
      // Gone or unreadable now: the tab says the file is gone, and a save over a file that is there asks first.
    }
    if (taken()) return false;
    const current = onDisk?.identity ?? '';
    unchanged = onDisk !== null && onDisk.text === document.content;
    if (current === '') {
      // Gone: the tab says so, and a save writes the file anew.
      deps.adoptIdentity(document.path, '', false);
    } else if (unchanged || current === journaled) {
      deps.adoptIdentity(document.path, current, false);
    } else {
      deps.adoptIdentity(document.path, journaled, true);
    }
  }
  const tab = newTabRecord({
    id: document.key,
    path: document.path,
    name: document.name,
    language: document.language || 'plaintext',
    content: document.content,
    preview: false,
    // Dirty unless the text is what the file holds now; a clean one leaves the journal at the next flush.
    saved: unchanged,
  });
  state().openTab(tab);
  return true;
}

export function createOpening(deps: DocumentDeps, text: DocumentText) {
  const state = () => deps.store.getState();
  const showBanner = (bannerMessage: string) => deps.page.getState().showBanner(bannerMessage);
  const clearBanner = () => {
    deps.page.getState().clearBanner();
  };
  const { flushContentUpdate } = text;

  /**
   * Opens `path` in a tab, or shows its tab when open: the one way a file becomes a tab, for a
   * click, the palette, a find result, the command line, a drop and the last session alike. The
   * file's version is remembered as it is read, so that a later save can tell whether another
   * program changed it. A failure goes to the banner, except that a missing recent file is only
   * taken off the list unless `reportMissing` asks for the banner. Answers whether the file is
   * open in a tab now.
   */
  // Files being read to open, by path, and whether the tab they open in is to be kept.
  const opening = new Map<string, { keep: boolean; done: Promise<boolean> }>();

  async function openFile(path: string, options: OpenOptions = {}): Promise<boolean> {
    const tabOfPath = () => state().tabs.find((tab) => tab.id === path || tab.path === path);
    const shown = (tab: EditorTab) => {
      if (options.restoring) return true;
      state().setActiveTab(tab.id);
      settleFocus(tab, options.reveal);
      return true;
    };
    const open = tabOfPath();
    if (open) return shown(open);
    // A second opening of a file still being read (the second click of a double click on a large
    // file) waits for that read instead of reading it again; one that keeps the tab makes the tab
    // open kept, so that a click on the next file cannot take its place in between.
    const inFlight = opening.get(path);
    if (inFlight) {
      if (options.preview === false) inFlight.keep = true;
      const opened = await inFlight.done;
      const tab = tabOfPath();
      return opened && tab !== undefined ? shown(tab) : false;
    }
    const flight = { keep: options.preview === false, done: Promise.resolve(false) };
    flight.done = readAndOpen(() => flight.keep);
    opening.set(path, flight);
    try {
      return await flight.done;
    } finally {
      opening.delete(path);
    }

    async function readAndOpen(kept: () => boolean): Promise<boolean> {
      let text: string | IncomingText;
      try {
        text = await readForOpening(path);
      } catch (error) {
        if (options.restoring) return false;
        if (!options.reportMissing && state().settings.recentFiles.includes(path) && isNotFoundError(error)) {
          removeRecentFile(path);
        } else {
          showBanner(`${lastSegment(path)}: ${host.errorText(error)}`);
        }
        return false;
      }
      const language = deps.detectLanguage(path, typeof text === 'string' ? text : text.head);
      // A preview replaces only a clean preview: an edit the store has not heard of yet counts first.
      flushContentUpdate();
      // Opened meanwhile (a second click while this read was on its way): that tab keeps its text.
      const openedMeanwhile = tabOfPath();
      if (openedMeanwhile) return shown(openedMeanwhile);
      // The model is made just before its tab, with nothing in between that could find it without one.
      const content = typeof text === 'string' ? text : null;
      if (typeof text !== 'string' && !deps.models()?.adopt(path, text, language)) {
        throw new Error(`The text of ${lastSegment(path)} is not available.`);
      }
      const before = state().workspace.activeTabId;
      // Never in place of a preview someone opened meanwhile.
      const preview =
        !kept() &&
        (options.restoring
          ? (options.preview ?? false) && !state().tabs.some((tab) => tab.preview && !isDirty(tab))
          : (options.preview ?? true));
      const tab = newTabRecord({ path, language, content, preview });
      state().openTab(tab);
      if (options.restoring) {
        if (before !== null) state().setActiveTab(before);
        return true;
      }
      settleFocus(tab, options.reveal);
      clearBanner();
      state().setSettings(withRecentFile(state().settings, path));
      return true;
    }
  }

  /**
   * A tab just opened or shown by a command takes the keys: the editor takes the focus now (keys
   * typed before it shows the document land there, not in the tree or field that had the focus),
   * and the stretch to reveal is shown selected once the document is in the editor.
   */
  function settleFocus(tab: EditorTab, reveal?: RevealTarget): void {
    const editor = deps.editor();
    if (editor) (deps.focusWhenFree ?? ((focus) => focus()))(() => editor.focus());
    if (reveal) deps.revealWhenShown?.(documentIdentity(tab), reveal);
  }

  const openRecovered = (document: RecoveredDocument) => openRecoveredDocument(deps, document);

  /**
   * A file's text for a new tab. Once the editor is loaded, its models take the text part by part
   * as it arrives, which leaves less to do after the last part than with the whole text at once.
   */
  async function readForOpening(path: string): Promise<string | IncomingText> {
    const models = deps.models();
    if (!models) {
      const [text] = await Promise.all([deps.readTextFile(path), deps.languagesReady().catch(() => undefined)]);
      return text;
    }
    const incoming = models.incomingText();
    await deps.readTextFileInParts(path, incoming.receive);
    return incoming;
  }

  async function openFilePicker(): Promise<void> {
    let path: string | null;
    try {
      path = await deps.openDialog({ directory: false });
    } catch (error) {
      showBanner(host.errorText(error));
      return;
    }
    if (path !== null) await openFile(path, { preview: false });
  }

  function newUntitledTab(): void {
    const tabs = state().tabs;
    let stamp = deps.now();
    // Two documents created within one millisecond still get distinct ids.
    while (tabs.some((tab) => tab.id === `untitled:${stamp}`)) stamp += 1;
    const tab = newTabRecord({
      id: `untitled:${stamp}`,
      path: '',
      name: untitledName(tabs.filter((open) => open.path === '').length),
      language: 'plaintext',
      content: '',
      preview: false,
    });
    state().openTab(tab);
    settleFocus(tab);
  }

  function removeRecentFile(path: string): void {
    state().setSettings(withoutRecentFile(state().settings, path));
    clearBanner();
  }

  return { openFile, openRecovered, openFilePicker, newUntitledTab, removeRecentFile };
}
