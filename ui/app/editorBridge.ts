// The seam between the page and the editor component, which arrives in its
// own chunk. The editor view registers a handle while an editor exists; the
// rest of the page reaches the editor only through these functions.

export interface EditorHandle {
  /** Id of the tab whose model the editor shows, or null. */
  shownTabId(): string | null;
  /** The editor's current text, or null when it shows no model. */
  text(): string | null;
  runAction(actionId: string): void;
  revealPosition(line: number, column: number): void;
  replaceSelection(text: string): void;
  focus(): void;
  /**
   * Replaces the text of the document known by `identity` (a path, or an
   * untitled document's id) where the editor holds it, keeping the cursor and
   * scroll position where those lines still exist.
   */
  setDocumentText?(identity: string, text: string): void;
}

let handle: EditorHandle | null = null;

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

let loadEditor: Promise<typeof import('./editorView')> | null = null;

/** Starts loading the editor chunk once; later calls share the same load. */
export function loadEditorModule(): Promise<typeof import('./editorView')> {
  loadEditor ??= import('./editorView').then((module) => {
    performance.mark('vellix:editor-module-loaded');
    return module;
  });
  return loadEditor;
}
