// The editor's side of a document's format: each model's indentation as its text and its file's
// .editorconfig decide it (the component's own detection reads the text), its line end, and the
// changes .editorconfig asks of a save the user makes. Loaded with the editor; it registers itself
// with documentFormat.ts and follows every model the editor makes.
import type { editor } from 'monaco-editor';
import { monaco } from './monacoSetup';
import {
  decideIndentation,
  editorconfigOf,
  noteIndentation,
  noteLineEnd,
  setFormatEditor,
  type Indentation,
} from '../state/documentFormat';
import { uiStore, type LineEnd } from '../state/store';

type Model = editor.ITextModel;

/** How far down a text is looked at for an indented line. */
const INDENT_PROBE_LINES = 10000;

interface Followed {
  identity: string;
  /** What the text showed when the model was made; null: no indented line. */
  detected: { insertSpaces: boolean; indentSize: number } | null;
  /** Chosen in the status bar: kept whatever else changes. */
  chosen: Indentation | null;
}

const followed = new Map<string, { model: Model; state: Followed }>();

/** The document a model is of: a path for a file, the tab's id for an untitled one. */
function identityOf(model: Model): string | null {
  const { scheme, path } = model.uri;
  if (scheme === 'vellix-document') return path;
  if (scheme === 'untitled') return decodeURIComponent(path.replace(/^\//, ''));
  return null;
}

function hasIndentedLine(model: Model): boolean {
  const lines = Math.min(model.getLineCount(), INDENT_PROBE_LINES);
  for (let line = 1; line <= lines; line += 1) {
    const first = model.getLineContent(line).charCodeAt(0);
    if (first === 9 || first === 32) return true;
  }
  return false;
}

function wanted(model: Model, state: Followed): Indentation {
  if (state.chosen) return state.chosen;
  const path = state.identity.startsWith('/') ? state.identity : '';
  return decideIndentation(
    state.detected,
    uiStore.getState().settings.tabSize,
    model.getLanguageId(),
    editorconfigOf(path),
  );
}

/** Puts the wanted indentation on the model where another change (a new setting) moved it. */
function settle(model: Model, state: Followed): void {
  const want = wanted(model, state);
  const now = model.getOptions();
  if (now.insertSpaces !== want.insertSpaces || now.tabSize !== want.tabSize || now.indentSize !== want.indentSize) {
    model.updateOptions({ insertSpaces: want.insertSpaces, tabSize: want.tabSize, indentSize: want.indentSize });
  }
  noteIndentation(state.identity, want);
}

const lineEndOf = (model: Model): LineEnd => (model.getEOL() === '\r\n' ? 'CRLF' : 'LF');

function follow(model: Model): void {
  const identity = identityOf(model);
  if (identity === null || followed.get(identity)?.model === model) return;
  let detected: Followed['detected'] = null;
  if (hasIndentedLine(model)) {
    // The component's own detection; the default it is given only stands where the text has none.
    model.detectIndentation(true, uiStore.getState().settings.tabSize);
    const found = model.getOptions();
    detected = { insertSpaces: found.insertSpaces, indentSize: found.indentSize };
  }
  const state: Followed = { identity, detected, chosen: null };
  followed.set(identity, { model, state });
  settle(model, state);
  noteLineEnd(identity, lineEndOf(model));
  model.onDidChangeOptions(() => settle(model, state));
  model.onDidChangeContent((event) => {
    if (followed.get(identity)?.model === model) noteLineEnd(identity, event.eol === '\r\n' ? 'CRLF' : 'LF');
  });
  model.onWillDispose(() => {
    if (followed.get(identity)?.model !== model) return;
    followed.delete(identity);
    noteIndentation(identity, null);
    noteLineEnd(identity, null);
  });
}

function convertLineEnds(identity: string, lineEnd: LineEnd): boolean {
  const model = followed.get(identity)?.model;
  if (!model || lineEndOf(model) === lineEnd) return false;
  // An edit like any other: the document is changed, and undo takes it back.
  model.pushEOL(lineEnd === 'CRLF' ? monaco.editor.EndOfLineSequence.CRLF : monaco.editor.EndOfLineSequence.LF);
  return true;
}

function setIndentation(identity: string, choice: Pick<Indentation, 'insertSpaces' | 'tabSize'>): void {
  const entry = followed.get(identity);
  if (!entry) return;
  entry.state.chosen = {
    insertSpaces: choice.insertSpaces,
    tabSize: choice.tabSize,
    indentSize: choice.tabSize,
    from: 'user',
  };
  settle(entry.model, entry.state);
}

function applyOnSave(identity: string, properties: Record<string, string>): void {
  const model = followed.get(identity)?.model;
  if (!model) return;
  const edits: editor.IIdentifiedSingleEditOperation[] = [];
  const lines = model.getLineCount();
  if (properties.trim_trailing_whitespace === 'true') {
    for (let line = 1; line <= lines; line += 1) {
      const text = model.getLineContent(line);
      const trailing = /[ \t]+$/.exec(text);
      if (trailing) edits.push({ range: new monaco.Range(line, trailing.index + 1, line, text.length + 1), text: '' });
    }
  }
  if (properties.insert_final_newline === 'true' && model.getLineLength(lines) > 0) {
    const end = model.getLineMaxColumn(lines);
    edits.push({ range: new monaco.Range(lines, end, lines, end), text: model.getEOL() });
  }
  if (edits.length > 0) model.pushEditOperations(null, edits, () => null);
  const lineEnd = properties.end_of_line;
  if (lineEnd === 'lf' || lineEnd === 'crlf') convertLineEnds(identity, lineEnd === 'crlf' ? 'CRLF' : 'LF');
}

let installed = false;

/** Follows every model the editor has and makes; once. */
export function installFormatModels(): void {
  if (installed) return;
  installed = true;
  setFormatEditor({ convertLineEnds, setIndentation, applyOnSave });
  monaco.editor.onDidCreateModel(follow);
  for (const model of monaco.editor.getModels()) follow(model);
}
