// What the documents are built from, given by the composition root (and by tests).
import type { StoreApi } from 'zustand/vanilla';
import type { DocumentModels, EditorHandle, RevealTarget } from '../state/editorBridge';
import type * as host from '../base/hostClient';
import type { PageStore } from '../state/pageState';
import type { UiStore } from '../state/store';

export interface DocumentDeps {
  store: StoreApi<UiStore>;
  page: StoreApi<PageStore>;
  readTextFile: (path: string) => Promise<string>;
  /** The same, the text given to `receive` part by part as it arrives. */
  readTextFileInParts: (path: string, receive: host.TextReceiver) => Promise<void>;
  writeFile: (path: string, content: host.DocumentText) => Promise<void>;
  openDialog: typeof host.openDialog;
  saveDialog: typeof host.saveDialog;
  requestWindowClose: () => Promise<void>;
  editor: () => EditorHandle | null;
  /** The editor's models, once the editor is loaded. */
  models: () => DocumentModels | null;
  detectLanguage: (path: string, text?: string) => string;
  /** Settles once the language registry is known (or failed to load). */
  languagesReady: () => Promise<unknown>;
  refreshWorkspace: () => Promise<void>;
  now: () => number;
  /** A save was refused because the file changed on disk since the tab read or wrote it. */
  onSaveConflict?: (tabId: string) => void;
  /** The same, for an autosave: the user is told without being stopped. */
  onAutosaveConflict?: (tabId: string) => void;
  /** Runs just before the window is let go, with every decision about unsaved text made. */
  beforeWindowClose?: () => void;
  /** Focuses now, or once no dialog holds the keyboard (it would take the focus back). */
  focusWhenFree?: (focus: () => void) => void;
  /** Runs on every edit, before the store hears of it (the journal follows edits, not pauses). */
  onEdit?: () => void;
  /** Brings a stretch of a document into view, selected, once the editor shows that document. */
  revealWhenShown?: (identity: string, target: RevealTarget) => void;
  /** What is on disk now: its version ('' when gone) and text, neither remembered. */
  peekFile: (path: string) => Promise<{ identity: string; text: string }>;
  /** A restored document answers to this version of its file; a changed one gets the notice. */
  adoptIdentity: (path: string, identity: string, changed: boolean) => void;
}
