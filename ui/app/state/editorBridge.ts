// The seam between the page and the editor component, which arrives in its
// own chunk. The editor view registers a handle while an editor exists; the
// rest of the page reaches the editor only through these functions.
import type { ComponentType } from 'react';
import type { TextReceiver } from '../base/hostClient';

export interface EditorHandle {
  /** Id of the tab whose model the editor shows, or null. */
  shownTabId(): string | null;
  runAction(actionId: string): void;
  revealPosition(line: number, column: number): void;
  replaceSelection(text: string): void;
  focus(): void;
}

/** A document's text, taken in parts as it is read, to make its model from. */
export interface IncomingText {
  /** Takes the next part; `first` starts the text over. */
  readonly receive: TextReceiver;
  /** UTF-16 units taken so far. */
  readonly length: number;
  /** The start of the text, its first line at least, for telling its language. */
  readonly head: string;
}

/**
 * The editor's models, which own the text of the documents they were made
 * for. Documents are known by identity (a path, or an untitled document's
 * id); every answer is null for a document that has no model.
 */
export interface DocumentModels {
  /** The whole text: a copy of the document, for when it is really needed. */
  textOf(identity: string): string | null;
  /** The byte order mark the document is saved with (empty for none). */
  markOf(identity: string): string | null;
  /** The text to save: the pieces the model keeps it in, in order, none of them copied, after the file's byte order mark if it has one. */
  piecesOf(identity: string): readonly string[] | null;
  /** The model's alternative version id: undo and redo bring earlier values back. */
  versionOf(identity: string): number | null;
  /**
   * Replaces the text as one undoable edit, keeping the cursor and scroll
   * where those lines still exist; answers the version reached.
   */
  setText(identity: string, text: string): number | null;
  /**
   * The document is known by another identity from now on (Save As, a rename
   * on disk): it gets a new model with the same text and an empty undo
   * history. Answers the new model's version.
   */
  rename(oldIdentity: string, newIdentity: string): number | null;
  /** Somewhere for a document's text to arrive, made ready for a model part by part. */
  incomingText(): IncomingText;
  /**
   * Makes the model of `identity` from text that arrived (an `incomingText()` of these models),
   * unless it has one; answers whether it did. The model owns the text from then on.
   */
  adopt(identity: string, text: IncomingText, language: string): boolean;
}

let handle: EditorHandle | null = null;
let models: DocumentModels | null = null;

export function setDocumentModels(next: DocumentModels | null): void {
  models = next;
}

export function getDocumentModels(): DocumentModels | null {
  return models;
}

export function setEditorHandle(next: EditorHandle | null): void {
  handle = next;
}

export function getEditorHandle(): EditorHandle | null {
  return handle;
}

/** Runs a component action by id, then focuses the editor; nothing when no document is shown. */
export function runEditorAction(actionId: string): void {
  handle?.runAction(actionId);
}

export function replaceSelection(text: string): void {
  handle?.replaceSelection(text);
}

/** Where a document opens: a line, and the first match of `query` in it when given. */
export interface RevealTarget {
  line: number;
  query?: string;
  /** The stretch to select in the line, in UTF-16 units from its start: a find in files match. */
  start?: number;
  end?: number;
}

/** A document's caret and scroll, as the session keeps them. */
export interface SessionView {
  line: number;
  column: number;
  scrollTop: number;
  scrollLeft: number;
}

/** The editor chunk as the page uses it (main.tsx checks the chunk against it). */
export interface EditorModule {
  default: ComponentType;
  registerEditor(registration: EditorRegistration): void;
  revealWhenShown(identity: string, target: RevealTarget): void;
  currentViews(): Map<string, SessionView>;
  seedViews(views: ReadonlyMap<string, SessionView>): void;
}

/** What the editor view is given when it registers: where its edits go, and where it puts its models and handle. */
export interface EditorRegistration {
  /** A document's text reached `version` through an edit in the editor. */
  onEdit(identity: string, version: number): void;
  setDocumentModels(models: DocumentModels | null): void;
  setEditorHandle(handle: EditorHandle | null): void;
}

let editorLoader: (() => Promise<EditorModule>) | null = null;
let onEdit: (identity: string, version: number) => void = () => {};
let loadEditor: Promise<EditorModule> | null = null;

/** Called once by the page's composition root: how the editor chunk is loaded, and where its edits go. */
export function configureEditor(wiring: {
  load: () => Promise<EditorModule>;
  onEdit: (identity: string, version: number) => void;
}): void {
  editorLoader = wiring.load;
  onEdit = wiring.onEdit;
}

/** Starts loading the editor chunk once; later calls share the same load. */
export function loadEditorModule(): Promise<EditorModule> {
  const load = editorLoader;
  if (load === null) return Promise.reject(new Error('The editor is not configured.'));
  loadEditor ??= load().then((module) => {
    module.registerEditor({
      onEdit: (identity, version) => onEdit(identity, version),
      setDocumentModels,
      setEditorHandle,
    });
    performance.mark('vellix:editor-module-loaded');
    return module;
  });
  return loadEditor;
}
