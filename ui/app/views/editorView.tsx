// The editor component showing the active tab: one Monaco editor, one model
// per tab identity (the path, or the id of an untitled document), view state
// kept per identity, and the page's own typing over a selection. This chunk
// is loaded apart from the page so the welcome screen never waits for it.
import { useLayoutEffect, useRef, type RefObject } from 'react';
import { monaco } from '../editor/monacoSetup';
import type {
  DocumentModels,
  EditorRegistration,
  IncomingText,
  RevealTarget,
  SessionView,
} from '../state/editorBridge';
import { editorOptions } from '../base/editorOptions';
import { setLanguageRegistry } from '../base/languages';
import { setCursor, setLargeFileShown } from '../state/pageState';
import * as host from '../base/hostClient';
import { isLargeText, LARGE_FILE_OPTIONS, LARGE_WORKER_FILE_CHARS, modelLanguage } from '../base/largeFile';
import { TextInParts } from '../editor/modelText';
import { attachAsTooLarge } from '../editor/monacoInternals';
import { changeBetween } from '../base/textChange';
import { registerLightLanguages } from '../editor/largeFileLanguages';
import { activeTab, documentIdentity, uiStore, useUi, type EditorTab } from '../state/store';
import { defineEditorThemes, editorThemeName } from '../base/themes';
import { useSystemAppearance } from '../base/systemAppearance';
import type { PageSettings } from '../base/settingsModel';

setLanguageRegistry(monaco.languages.getLanguages());
registerLightLanguages();

type Model = monaco.editor.ITextModel;

const identityOf = documentIdentity;

// Models by identity and remembered cursor and scroll positions; both live as
// long as the page, models only as long as a tab has their identity.
const models = new Map<string, Model>();

/**
 * A scheme of the page's own: the component keeps the undo history of a
 * closed model whose address is a `file` one (and hashes its whole text on
 * closing, to offer it back when the file is opened again), which would hold
 * memory for documents no tab has any more.
 */
export const DOCUMENT_SCHEME = 'vellix-document';

function uriFor(identity: string): monaco.Uri {
  return identity.startsWith('/')
    ? monaco.Uri.from({ scheme: DOCUMENT_SCHEME, path: identity })
    : monaco.Uri.from({ scheme: 'untitled', path: encodeURIComponent(identity) });
}

/**
 * The last regular-expression match keeps its subject string alive for as
 * long as no other match happens, and that subject may be a slice of a whole
 * document: a match on an empty string lets a closed document go.
 */
function forgetLastMatch(): void {
  /^/.exec('');
}

/**
 * The text of a large document let go stays in the page's process until a collection, which the
 * process itself starts only after much more allocation, or when past its memory limit, where it
 * also throws away the page's compiled code. The host has the garbage collected as soon as the
 * page has finished letting go (several documents closed at once make one request).
 */
let releaseAsked = false;
monaco.editor.onWillDisposeModel((model) => {
  if (releaseAsked || model.getValueLength() < LARGE_WORKER_FILE_CHARS) return;
  releaseAsked = true;
  setTimeout(() => {
    releaseAsked = false;
    void host.releasePageMemory().catch(() => {});
  }, 0);
});

const liveModel = (identity: string) => {
  const model = models.get(identity);
  return model && !model.isDisposed() ? model : null;
};

// Models made in large-file mode (the mode is chosen once, when the model is made).
const largeModels = new WeakSet<Model>();
const isLargeModel = (model: Model | null) => model !== null && largeModels.has(model);

/**
 * Bracket colours are the model's own option, which the editor's options do not reach: left on, a
 * large model keeps a tree of its brackets that is rebuilt, line by line and all at once, the next
 * time it is drawn after its colouring changed while hidden (a theme switch, a finished colouring).
 * The editor service puts the option back when settings change, so it is set again after each change.
 */
const PLAIN_BRACKETS = { bracketColorizationOptions: { enabled: false, independentColorPoolPerBracketType: false } };
function markLarge(model: Model): void {
  largeModels.add(model);
  model.updateOptions(PLAIN_BRACKETS);
}
function keepLargeModelsPlain(): void {
  for (const model of models.values()) {
    if (isLargeModel(model) && !model.isDisposed() && model.getOptions().bracketPairColorizationOptions.enabled) {
      model.updateOptions(PLAIN_BRACKETS);
    }
  }
}
const languageOfModel = (model: Model, tab: EditorTab) => modelLanguage(tab.language, isLargeModel(model));

/**
 * The editor takes a large model with its lines as they are. Monaco does so for a document it finds
 * too large to colour (past 20 MB), which it tells from the model; otherwise it visits every line
 * when it takes a model, to wrap it and to place folded ranges, which took most of the time of
 * opening a 10 MB file. Large-file mode has neither wrapping nor folding, so the model says "too
 * large" only while the editor takes it: its colouring, set up when the model was made, stays.
 */
function attachAsIs<T>(model: Model | null, attach: () => T): T {
  if (!model || !isLargeModel(model)) return attach();
  return attachAsTooLarge(model, attach);
}
const viewStates = new Map<string, monaco.editor.ICodeEditorViewState>();
let liveEditor: monaco.editor.IStandaloneCodeEditor | null = null;
let liveIdentity: string | null = null;
// Positions from the last session, applied when their document is first shown.
const seededViews = new Map<string, SessionView>();

export function seedViews(views: ReadonlyMap<string, SessionView>): void {
  for (const [identity, view] of views) if (!viewStates.has(identity)) seededViews.set(identity, view);
}

// Stretches to show selected when their document is next shown: a find result opened in a tab.
const pendingReveals = new Map<string, RevealTarget>();

/** Shows the target of `identity`'s document selected, now when it is shown, else when it next is. */
export function revealWhenShown(identity: string, target: RevealTarget): void {
  if (liveEditor?.getModel() && liveIdentity === identity) {
    pendingReveals.delete(identity);
    revealIn(liveEditor, target);
  } else {
    pendingReveals.set(identity, target);
  }
}

/**
 * Where `query` first occurs in `line`, ignoring case, in UTF-16 units; null when it does not.
 * Compared a stretch at a time, so that a character whose lower case is longer (İ) does not shift
 * the offsets the way searching a lowered copy of the line would.
 */
export function firstMatchIn(line: string, query: string): { start: number; end: number } | null {
  if (query === '') return null;
  const wanted = query.toLowerCase();
  for (let start = 0; start + query.length <= line.length; start++) {
    if (line.slice(start, start + query.length).toLowerCase() === wanted) return { start, end: start + query.length };
  }
  return null;
}

function revealIn(editor: monaco.editor.IStandaloneCodeEditor, target: RevealTarget): void {
  const model = editor.getModel();
  if (!model) return;
  const line = Math.min(Math.max(1, Math.floor(target.line)), model.getLineCount());
  const content = model.getLineContent(line);
  const given =
    target.start !== undefined && target.end !== undefined && target.end <= content.length
      ? { start: target.start, end: target.end }
      : null;
  const match = given ?? (target.query ? firstMatchIn(content, target.query) : null);
  const selection = match
    ? new monaco.Selection(line, match.start + 1, line, match.end + 1)
    : new monaco.Selection(line, 1, line, 1);
  editor.setSelection(selection);
  editor.revealRangeInCenterIfOutsideViewport(selection, monaco.editor.ScrollType.Immediate);
  editor.focus();
}

// The scroll of each document's saved view state: the state itself keeps the first line shown,
// not the offset, and the session stores the offset.
const scrollTops = new Map<string, number>();

function viewOf(
  editorState: monaco.editor.ICodeEditorViewState | null,
  scrollTop: number | undefined,
): SessionView | null {
  const position = editorState?.cursorState[0]?.position;
  if (!editorState || !position) return null;
  return {
    line: position.lineNumber,
    column: position.column,
    scrollTop: Math.round(scrollTop ?? editorState.viewState.scrollTop ?? 0),
    scrollLeft: Math.round(editorState.viewState.scrollLeft),
  };
}

/** The caret and scroll of every document the editor knows, the shown one as it is now. */
export function currentViews(): Map<string, SessionView> {
  const views = new Map(seededViews);
  for (const [identity, editorState] of viewStates) {
    const view = viewOf(editorState, scrollTops.get(identity));
    if (view) views.set(identity, view);
  }
  if (liveEditor?.getModel() && liveIdentity !== null) {
    const view = viewOf(liveEditor.saveViewState(), liveEditor.getScrollTop());
    if (view) views.set(liveIdentity, view);
  }
  return views;
}

/**
 * Only the version of an edit travels: the text stays in the model until
 * something needs all of it. The model's own event comes after an undo has
 * set the version back, which the editor's event does not wait for.
 */
function reportEdits(model: Model, identity: string): void {
  model.onDidChangeContent(() => registration?.onEdit(identity, model.getAlternativeVersionId()));
}

/** The model of a document's text, which it owns from now on. */
function makeModel(identity: string, text: string | TextInParts, language: string): Model {
  const uri = uriFor(identity);
  monaco.editor.getModel(uri)?.dispose();
  const large = isLargeText(text.length, language);
  const value = typeof text === 'string' ? text : text.finish();
  const model = monaco.editor.createModel(value, modelLanguage(language, large), uri);
  if (large) markLarge(model);
  reportEdits(model, identity);
  models.set(identity, model);
  return model;
}

function modelFor(tab: EditorTab): Model {
  const identity = identityOf(tab);
  const model = liveModel(identity);
  if (model) return model;
  // Tabs give up their text only to a model, which lives as long as a tab has its identity.
  const text = tab.content ?? '';
  const made = makeModel(identity, text, tab.language);
  uiStore.getState().releaseTabText(tab.id);
  return made;
}

function adoptText(identity: string, text: IncomingText, language: string): boolean {
  if (!(text instanceof TextInParts)) throw new Error('The text did not arrive through these models.');
  if (uiStore.getState().tabs.some((tab) => identityOf(tab) === identity)) return false;
  makeModel(identity, text, language);
  return true;
}

/** Discards the models of identities no tab has any more, except the one shown. */
function pruneModels(tabs: readonly EditorTab[]): void {
  const alive = new Set(tabs.map(identityOf));
  const shown = liveEditor?.getModel() ?? null;
  let disposed = false;
  for (const [identity, model] of models) {
    if (alive.has(identity) || model === shown) continue;
    model.dispose();
    models.delete(identity);
    disposed = true;
  }
  if (disposed) forgetLastMatch();
}

uiStore.subscribe((state, previous) => {
  if (state.tabs !== previous.tabs) pruneModels(state.tabs);
});

const BYTE_ORDER_MARK = '\uFEFF';
/**
 * The byte order mark a document is saved with, where it is no longer the one its model was made
 * with: the model keeps the mark of the text it was made from apart from its text, for good, and
 * a file reloaded from disk brings its own.
 */
const marks = new WeakMap<Model, boolean>();
function markOf(model: Model): string {
  const marked = marks.get(model) ?? model.getValueLength(undefined, true) > model.getValueLength();
  return marked ? BYTE_ORDER_MARK : '';
}

/**
 * Replaces a document's text as one undoable edit of the stretch that differs; the caret and
 * scroll stay where those lines still exist.
 */
function setModelText(identity: string, whole: string): number | null {
  const model = models.get(identity);
  if (!model || model.isDisposed()) return null;
  // The file's byte order mark, or its absence, is the one the document is saved with from now on;
  // as an edit it would become a character of the text, and a second mark behind the model's.
  const marked = whole.startsWith(BYTE_ORDER_MARK);
  marks.set(model, marked);
  const text = marked ? whole.slice(1) : whole;
  const change = changeBetween(textPieces(model), text);
  if (change === null) return model.getAlternativeVersionId();
  const editor = liveEditor?.getModel() === model ? liveEditor : null;
  const view = editor?.saveViewState() ?? null;
  const range = monaco.Range.fromPositions(model.getPositionAt(change.start), model.getPositionAt(change.end));
  model.pushEditOperations([], [{ range, text: change.text }], () => null);
  // The editor clamps positions to the lines that still exist.
  if (editor && view) editor.restoreViewState(view);
  return model.getAlternativeVersionId();
}

/** A new model for the new identity, with the old one's text and an empty undo history. */
function renameModel(oldIdentity: string, newIdentity: string): number | null {
  const model = liveModel(oldIdentity);
  if (!model || oldIdentity === newIdentity) return null;
  // A clean tab that had the new name gave way to this one.
  models.get(newIdentity)?.dispose();
  models.delete(newIdentity);
  // The caret and scroll go with the text.
  const shown = liveEditor?.getModel() === model ? liveEditor : null;
  const view = shown?.saveViewState() ?? viewStates.get(oldIdentity);
  if (view) viewStates.set(newIdentity, view);
  const scrollTop = shown?.getScrollTop() ?? scrollTops.get(oldIdentity);
  if (scrollTop !== undefined) scrollTops.set(newIdentity, scrollTop);
  const large = isLargeModel(model);
  // With its byte order mark, which the new model keeps apart again.
  const renamed = monaco.editor.createModel(
    markOf(model) + model.getValue(),
    model.getLanguageId(),
    uriFor(newIdentity),
  );
  if (large) markLarge(renamed);
  reportEdits(renamed, newIdentity);
  models.set(newIdentity, renamed);
  models.delete(oldIdentity);
  // The editor keeps the focus and goes on with the new model at once.
  if (shown) {
    attachAsIs(renamed, () => shown.setModel(renamed));
    if (view) shown.restoreViewState(view);
  }
  model.dispose();
  forgetLastMatch();
  return renamed.getAlternativeVersionId();
}

/**
 * The model's text as the pieces it keeps, read from a snapshot (small pieces come joined). The
 * pieces are its text as long as its line ends are all of its own kind, which Monaco keeps so for
 * every model made here, from a whole text or in parts, through every edit. A length other than
 * the model's (line ends of another kind) gives the text whole instead.
 */
function textPieces(model: Model): string[] {
  const snapshot = model.createSnapshot(false);
  const pieces: string[] = [];
  let length = 0;
  for (let piece = snapshot.read(); piece !== null; piece = snapshot.read()) {
    pieces.push(piece);
    length += piece.length;
  }
  return length === model.getValueLength() ? pieces : [model.getValue()];
}

/**
 * The text for saving: the model's pieces, after the byte order mark the file has (the model keeps
 * it apart from the text, and a save must not drop it).
 */
function piecesOf(identity: string): string[] | null {
  const model = liveModel(identity);
  if (!model) return null;
  const whole = textPieces(model);
  const mark = markOf(model);
  return mark ? [mark, ...whole] : whole;
}

// Where edits go and where the models and the handle are put: given when the page registers this chunk.
let registration: EditorRegistration | null = null;
const setEditorHandle: EditorRegistration['setEditorHandle'] = (handle) => registration?.setEditorHandle(handle);

const documentModels: DocumentModels = {
  textOf: (identity) => liveModel(identity)?.getValue() ?? null,
  markOf: (identity) => {
    const model = liveModel(identity);
    return model ? markOf(model) : null;
  },
  piecesOf,
  versionOf: (identity) => liveModel(identity)?.getAlternativeVersionId() ?? null,
  setText: setModelText,
  rename: renameModel,
  incomingText: () => new TextInParts(),
  adopt: adoptText,
};

/** The page registers the loaded chunk once: edits are reported from then on, and the models are its. */
export function registerEditor(next: EditorRegistration): void {
  registration = next;
  next.setDocumentModels(documentModels);
}

/**
 * The editor measures its characters once; a face that arrives later (the
 * bundled one loads on first use) would leave the caret off its letters.
 */
function remeasureWhenLoaded(settings: PageSettings): void {
  const fonts = document.fonts;
  if (!fonts) return;
  const options = editorOptions(settings);
  const font = `${options.fontSize}px ${options.fontFamily}`;
  // Once measured with its faces loaded, a font stays right for every later editor: measuring
  // again makes every editor lay itself out again before it first shows its text.
  if (remeasuredFonts.has(font)) return;
  void fonts
    .load(font)
    .then((faces) => {
      if (faces.length === 0 || remeasuredFonts.has(font)) return;
      remeasuredFonts.add(font);
      monaco.editor.remeasureFonts();
    })
    .catch(() => {});
}
const remeasuredFonts = new Set<string>();

/**
 * The settings' options for a document in `language` (the tab's, which may be one the component
 * does not colour), with large-file mode's over them while a large model is shown.
 */
function optionsFor(settings: PageSettings, model: Model | null, language: string): monaco.editor.IEditorOptions {
  const options: Record<string, unknown> = { ...editorOptions(settings, language) };
  const registry = monaco.editor.EditorOptions as unknown as Record<string, { defaultValue?: unknown } | undefined>;
  for (const [key, value] of Object.entries(LARGE_FILE_OPTIONS)) {
    if (isLargeModel(model)) options[key] = value;
    else if (!(key in options)) options[key] = registry[key]?.defaultValue;
  }
  setLargeFileShown(isLargeModel(model));
  return options;
}

/** Options reach every model through the editor service, so large models are kept plain after. */
function updateOptions(
  editor: monaco.editor.IStandaloneCodeEditor,
  settings: PageSettings,
  model: Model | null,
  language: string,
): void {
  editor.updateOptions(optionsFor(settings, model, language));
  keepLargeModelsPlain();
}

/** True when the focus is in a text field outside `editor` (a dialog's, the palette's, the sidebar's). */
function typingElsewhere(editor: monaco.editor.IStandaloneCodeEditor): boolean {
  const focused = document.activeElement;
  if (!(focused instanceof HTMLElement) || editor.getDomNode()?.contains(focused)) return false;
  return (
    focused.isContentEditable ||
    focused instanceof HTMLInputElement ||
    focused instanceof HTMLTextAreaElement ||
    focused instanceof HTMLSelectElement
  );
}

/** How often at most the status bar follows the caret while keys keep coming. */
const STATUS_CARET_INTERVAL_MS = 100;

/**
 * The one editor of the page. It is made with the first document and kept while no tab is open
 * (hidden, without a model): making an editor took about a fifth of the time of opening a 10 MB
 * file from the welcome screen. Hidden, it keeps its place and size, which it follows on its own:
 * measuring it again to show the next document took a tenth of that opening.
 */
class EditorController {
  readonly editor: monaco.editor.IStandaloneCodeEditor;
  private shownTabId: string | null = null;
  private shownIdentity: string | null = null;
  private shownLanguage = 'plaintext';
  /** The caret the status bar shows after the next frame, if it moved since it last showed it. */
  private caretToShow: { line: number; column: number } | null = null;
  private readonly disposers: Array<() => void> = [];

  constructor(
    private readonly container: HTMLElement,
    settings: PageSettings,
  ) {
    defineEditorThemes(monaco);
    // Without a model: the theme is set before any model is taken (a new theme starts every
    // model's colouring again, which must not happen while a model says it is too large to colour).
    this.editor = monaco.editor.create(container, {
      ...optionsFor(settings, null, this.shownLanguage),
      theme: editorThemeName(settings.theme),
      model: null,
    });
    liveEditor = this.editor;
    remeasureWhenLoaded(settings);
    performance.mark('vellix:editor-created');
    this.trackCursor();
  }

  /**
   * Draws the lines now, in the page's own update, rather than at the editor's next animation
   * frame: the frame that shows the tab then shows its text too.
   */
  private drawNow(): void {
    this.editor.render();
  }

  /** Shows `tab`, switching models when its identity differs from the one shown. */
  show(tab: EditorTab): void {
    const identity = identityOf(tab);
    if (identity !== this.shownIdentity || this.editor.getModel() === null) {
      const wasHidden = this.editor.getModel() === null;
      this.saveViewState();
      const model = modelFor(tab);
      // The options of the model's mode first: a large document is never laid out with the full set.
      this.shownLanguage = tab.language;
      updateOptions(this.editor, uiStore.getState().settings, model, tab.language);
      attachAsIs(model, () => this.editor.setModel(model));
      this.shownIdentity = identity;
      liveIdentity = identity;
      this.shownTabId = tab.id;
      this.restoreViewState();
      const reveal = pendingReveals.get(identity);
      if (reveal) {
        pendingReveals.delete(identity);
        revealIn(this.editor, reveal);
      }
      this.readCursor();
      if (wasHidden) this.showHandle();
      this.drawNow();
    }
    this.shownTabId = tab.id;
    const model = this.editor.getModel();
    if (tab.language !== this.shownLanguage) {
      this.shownLanguage = tab.language;
      updateOptions(this.editor, uiStore.getState().settings, model, tab.language);
    }
    if (model && model.getLanguageId() !== languageOfModel(model, tab)) {
      monaco.editor.setModelLanguage(model, languageOfModel(model, tab));
    }
  }

  /**
   * The page reaches the editor while it shows a document, which has the focus when it appears,
   * unless the user has gone on to type somewhere else meanwhile (a dialog or field opened while
   * the document or the editor's code was still loading): keys go where the user put them.
   */
  private showHandle(): void {
    setEditorHandle({
      shownTabId: () => (this.editor.getModel() ? this.shownTabId : null),
      runAction: (id) => this.runAction(id),
      revealPosition: (line, column) => this.revealPosition(line, column),
      replaceSelection: (text) => this.replaceSelection(text),
      focus: () => this.editor.focus(),
    });
    if (!typingElsewhere(this.editor)) this.editor.focus();
  }

  applySettings(settings: PageSettings): void {
    updateOptions(this.editor, settings, this.editor.getModel(), this.shownLanguage);
    monaco.editor.setTheme(editorThemeName(settings.theme));
    remeasureWhenLoaded(settings);
  }

  /** No tab is open: the editor lets its document go and waits, hidden, for the next one. */
  hide(): void {
    if (this.editor.getModel() === null) return;
    this.saveViewState();
    setEditorHandle(null);
    this.editor.setModel(null);
    this.shownTabId = null;
    this.shownIdentity = null;
    liveIdentity = null;
    setLargeFileShown(false);
    pruneModels(uiStore.getState().tabs);
  }

  dispose(): void {
    this.saveViewState();
    setEditorHandle(null);
    for (const dispose of this.disposers) dispose();
    this.editor.dispose();
    liveEditor = null;
    liveIdentity = null;
    setLargeFileShown(false);
    // A model owns its tab's text: only those of closed tabs go.
    pruneModels(uiStore.getState().tabs);
  }

  private saveViewState(): void {
    const state = this.editor.saveViewState();
    if (state && this.editor.getModel() && this.shownIdentity !== null) {
      viewStates.set(this.shownIdentity, state);
      scrollTops.set(this.shownIdentity, this.editor.getScrollTop());
    }
  }

  private restoreViewState(): void {
    if (this.shownIdentity === null) return;
    const state = viewStates.get(this.shownIdentity);
    if (state) {
      this.editor.restoreViewState(state);
      return;
    }
    const seeded = seededViews.get(this.shownIdentity);
    const model = this.editor.getModel();
    if (!seeded || !model) return;
    seededViews.delete(this.shownIdentity);
    this.editor.setPosition(model.validatePosition({ lineNumber: seeded.line, column: seeded.column }));
    this.editor.setScrollPosition(
      { scrollTop: seeded.scrollTop, scrollLeft: seeded.scrollLeft },
      monaco.editor.ScrollType.Immediate,
    );
  }

  private readCursor(): void {
    // What the last document's keys left to show is no longer the caret.
    this.caretToShow = null;
    const selection = this.editor.getSelection();
    if (selection && !selection.isEmpty()) return;
    const position = this.editor.getPosition();
    setCursor(position?.lineNumber ?? 1, position?.column ?? 1);
  }

  /**
   * The status bar follows the caret a frame behind it: drawn with the typed key, the status bar
   * at the window's foot made the frame of every key repaint all the window between the two, and
   * its update ran before the key's pixels. Keys typed before it comes show their last position.
   */
  private trackCursor(): void {
    const position = this.editor.getPosition();
    setCursor(position?.lineNumber ?? 1, position?.column ?? 1);
    let lastShown = -Infinity;
    const show = () => {
      const shown = this.caretToShow;
      this.caretToShow = null;
      lastShown = performance.now();
      if (shown) setCursor(shown.line, shown.column);
    };
    const moves = this.editor.onDidChangeCursorSelection((event) => {
      // While text is selected the last position with an empty selection stays shown.
      if (!event.selection.isEmpty()) return;
      const waiting = this.caretToShow !== null;
      this.caretToShow = { line: event.selection.positionLineNumber, column: event.selection.positionColumn };
      if (waiting) return;
      // After the next frame has been painted (a task queued from that frame's callbacks), and
      // while keys keep coming, a few times a second rather than with every key.
      requestAnimationFrame(() =>
        setTimeout(show, Math.max(0, STATUS_CARET_INTERVAL_MS - (performance.now() - lastShown))),
      );
    });
    this.disposers.push(() => moves.dispose());
  }

  /**
   * Puts `text` in place of every selection, as one undo step, with a cursor right after each
   * copy. Text typed by the user does not come here: the editor's own typing takes it, with its
   * several cursors, its brackets and quotes around a selection, and its closing pairs.
   */
  replaceSelection(text: string): void {
    const selections = this.editor.getSelections();
    if (!this.editor.getModel() || !selections || selections.every((selection) => selection.isEmpty())) return;
    this.editor.pushUndoStop();
    this.editor.executeEdits(
      'selection-replace',
      selections.map((range) => ({ range, text, forceMoveMarkers: true })),
      (inverse) =>
        inverse.map(
          ({ range }) =>
            new monaco.Selection(range.endLineNumber, range.endColumn, range.endLineNumber, range.endColumn),
        ),
    );
    this.editor.pushUndoStop();
  }

  runAction(actionId: string): void {
    if (!this.editor.getModel()) return;
    // The editor takes the focus first: focusing it after the action would
    // close a widget the action opened (Goto Line's input) or pull the focus
    // out of it (the find field).
    this.editor.focus();
    const action = this.editor.getAction(actionId);
    if (action) void action.run();
  }

  revealPosition(line: number, column: number): void {
    this.editor.setPosition({ lineNumber: line, column });
    this.editor.revealLineInCenter(line);
    this.editor.focus();
  }
}

/**
 * The controller, made once with the view. A hook of its own: the closure that ends it lives as
 * long as the view, which outlives every document, and would otherwise keep the scope of the
 * view's first render, with the first tab and its text.
 */
function useEditorController(container: RefObject<HTMLDivElement | null>): RefObject<EditorController | null> {
  const controller = useRef<EditorController | null>(null);
  useLayoutEffect(() => {
    if (!container.current) return;
    controller.current = new EditorController(container.current, uiStore.getState().settings);
    return () => {
      controller.current?.dispose();
      controller.current = null;
    };
  }, [container]);
  return controller;
}

export default function EditorView() {
  const container = useRef<HTMLDivElement>(null);
  const controller = useEditorController(container);
  const tab = useUi(activeTab);
  const tabs = useUi((state) => state.tabs);
  const settings = useUi((state) => state.settings);
  // System follows the desktop while the page runs: its editor theme with it.
  const appearance = useSystemAppearance();

  useLayoutEffect(() => {
    if (!controller.current) return;
    if (tab) controller.current.show(tab);
    else controller.current.hide();
    pruneModels(tabs);
  }, [tab, tabs]);

  useLayoutEffect(() => {
    controller.current?.applySettings(settings);
  }, [settings.theme, settings.fontFamily, settings.fontSize, settings.tabSize, settings.wordWrap, appearance]);

  return <div className={tab ? 'editor-host' : 'editor-host editor-idle'} ref={container} inert={!tab} />;
}
