// Every use of the editor component's private parts, in one module. Each was written against one
// version of the component, checked once when this module loads: under any other version the page
// keeps to the public API (the same text, only slower for large files), since a private part may
// have changed its shape without a word.
import { containsRTL, containsUnusualLineTerminators } from 'monaco-editor/base/common/strings';
import { StringBuffer } from 'monaco-editor/editor/common/model/pieceTreeTextBuffer/pieceTreeBase';
import { PieceTreeTextBufferBuilder } from 'monaco-editor/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder';
import type * as monaco from 'monaco-editor';

/** The component's version, from its package, put in by the build. */
declare const __MONACO_VERSION__: string;

/** The version of the component whose private parts this module was written for. */
export const INTERNALS_WRITTEN_FOR = '0.58.0';

export const installedMonacoVersion: string = __MONACO_VERSION__;

/** Whether the private parts are used: only with the version they were written for, and only as they were found there. */
export function internalsUsable(version: string = installedMonacoVersion): boolean {
  const builder = PieceTreeTextBufferBuilder.prototype as unknown as Record<string, unknown>;
  return (
    version === INTERNALS_WRITTEN_FOR &&
    typeof builder._acceptChunk2 === 'function' &&
    typeof builder.acceptChunk === 'function'
  );
}

const USE_INTERNALS = internalsUsable();

/**
 * What a model is made from: a string through the public API, or the builder's result, which the
 * model service hands on to the model, which takes it as well as a string. Typed as the string the
 * public `createModel` asks for.
 */
export type ModelValue = string;

/** Takes a document's text part by part, and gives what its model is made from. */
export interface LineBuilder {
  /** Takes the next part; `plainLineFeeds`, when given, is its number of line feeds, the host having found it plain. */
  accept(part: string, plainLineFeeds?: number): void;
  /** What the model is made from; once only. */
  finish(): ModelValue;
}

// Any character but a tab, a line break or a printable ASCII one.
const BEYOND_BASIC_ASCII = /[^\t\n\r\x20-\x7e]/;

/** The component's choice of array for a chunk's line starts: 16 bits while the last start fits. */
const lineStartsArray = (starts: ArrayLike<number>) =>
  starts[starts.length - 1] < 65536 ? Uint16Array.from(starts) : Uint32Array.from(starts);

/**
 * The line starts of a chunk the host found plain, with `lineFeeds` line feeds, into an array of
 * that size; null when the chunk has another number of them after all.
 */
function plainLineStarts(chunk: string, lineFeeds: number): Uint16Array | Uint32Array | null {
  const starts = new Uint32Array(lineFeeds + 1);
  let count = 1;
  for (let at = chunk.indexOf('\n'); at !== -1; at = chunk.indexOf('\n', at + 1)) {
    if (count > lineFeeds) return null;
    starts[count++] = at + 1;
  }
  if (count !== lineFeeds + 1) return null;
  return starts[lineFeeds] < 65536 ? Uint16Array.from(starts) : starts;
}

/**
 * The component's builder, with quicker ways to find the lines of a chunk without a carriage
 * return, which is most text. The builder looks at each character in a script loop; here the
 * engine's own searches do it (indexOf for the line feeds, one regular expression for the
 * characters beyond basic ASCII), which took half the time per megabyte in the page. A chunk the
 * host found plain needs neither the search for carriage returns nor the regular expression,
 * which were most of what was left. What it records is what the builder records for the same chunk.
 */
class QuickLinesBuilder extends PieceTreeTextBufferBuilder {
  /** The part being taken, when the host found it plain, and its number of line feeds. */
  plainPart: { text: string; lineFeeds: number } | null = null;

  protected override _acceptChunk2(chunk: string): void {
    // The builder hands on the part as it came, unless it joined a character held back from the
    // part before (a carriage return, half of a pair), which is then no longer the plain part.
    const plain =
      this.plainPart !== null && chunk.length === this.plainPart.text.length && chunk === this.plainPart.text;
    const plainStarts = plain ? plainLineStarts(chunk, this.plainPart!.lineFeeds) : null;
    if (plainStarts) {
      this.chunks.push(new StringBuffer(chunk, plainStarts));
      this.lf += plainStarts.length - 1;
      return;
    }
    if (chunk.includes('\r')) {
      super._acceptChunk2(chunk);
      return;
    }
    const starts = [0];
    for (let at = chunk.indexOf('\n'); at !== -1; at = chunk.indexOf('\n', at + 1)) starts.push(at + 1);
    this.chunks.push(new StringBuffer(chunk, lineStartsArray(starts)));
    this.lf += starts.length - 1;
    if (BEYOND_BASIC_ASCII.test(chunk)) {
      this.isBasicASCII = false;
      if (!this.containsRTL) this.containsRTL = containsRTL(chunk);
      if (!this.containsUnusualLineTerminators)
        this.containsUnusualLineTerminators = containsUnusualLineTerminators(chunk);
    }
  }
}

function quickLineBuilder(): LineBuilder {
  const builder = new QuickLinesBuilder();
  return {
    accept(part, plainLineFeeds) {
      builder.plainPart = plainLineFeeds === undefined ? null : { text: part, lineFeeds: plainLineFeeds };
      try {
        builder.acceptChunk(part);
      } finally {
        builder.plainPart = null;
      }
    },
    finish: () => builder.finish() as unknown as ModelValue,
  };
}

/** The public way: the parts kept as they came, joined once at the end. */
function publicLineBuilder(): LineBuilder {
  const parts: string[] = [];
  return {
    accept: (part) => void parts.push(part),
    finish: () => parts.join(''),
  };
}

/** A builder of a model's text from parts: the component's own where its private parts may be used. */
export function createLineBuilder(useInternals: boolean = USE_INTERNALS): LineBuilder {
  return useInternals ? quickLineBuilder() : publicLineBuilder();
}

/**
 * Runs `attach` (the editor taking `model`) while the model says it is too large to colour, which
 * the component asks when it takes a model: it then takes its lines as they are, instead of
 * visiting every line to wrap it and to place folded ranges. The model's own colouring, set up
 * when it was made, stays. Under another version the editor takes the model the public way.
 */
export function attachAsTooLarge<T>(
  model: monaco.editor.ITextModel,
  attach: () => T,
  useInternals: boolean = USE_INTERNALS,
): T {
  if (!useInternals) return attach();
  const asked = model as unknown as { isTooLargeForTokenization(): boolean };
  asked.isTooLargeForTokenization = () => true;
  try {
    return attach();
  } finally {
    delete (asked as Partial<typeof asked>).isTooLargeForTokenization;
  }
}

/** The language services' option setters used to stop their workers (the public types of the component). */
interface LanguageServices {
  json: { jsonDefaults: { diagnosticsOptions: unknown; setDiagnosticsOptions(options: never): void } };
  css: Record<'cssDefaults' | 'scssDefaults' | 'lessDefaults', { options: unknown; setOptions(options: never): void }>;
  html: Record<
    'htmlDefaults' | 'handlebarDefaults' | 'razorDefaults',
    { options: unknown; setOptions(options: never): void }
  >;
  typescript: Record<
    'typescriptDefaults' | 'javascriptDefaults',
    { getCompilerOptions(): unknown; setCompilerOptions(options: never): void }
  >;
}

/**
 * A way to stop each language service's worker, by language id; none under another version. A
 * service's worker manager drops its worker whenever the service's options are set, even to the
 * ones it has (the next request starts a new worker, with them), which the public API does not
 * promise: the options are set again as they are.
 */
export function languageWorkerStoppers(
  services: LanguageServices,
  useInternals: boolean = USE_INTERNALS,
): Map<string, () => void> {
  const stoppers = new Map<string, () => void>();
  if (!useInternals) return stoppers;
  const json = services.json.jsonDefaults;
  stoppers.set('json', () => json.setDiagnosticsOptions(json.diagnosticsOptions as never));
  for (const [language, defaults] of [
    ['css', services.css.cssDefaults],
    ['scss', services.css.scssDefaults],
    ['less', services.css.lessDefaults],
    ['html', services.html.htmlDefaults],
    ['handlebars', services.html.handlebarDefaults],
    ['razor', services.html.razorDefaults],
  ] as const) {
    stoppers.set(language, () => defaults.setOptions(defaults.options as never));
  }
  for (const [language, defaults] of [
    ['typescript', services.typescript.typescriptDefaults],
    ['javascript', services.typescript.javascriptDefaults],
  ] as const) {
    stoppers.set(language, () => defaults.setCompilerOptions(defaults.getCompilerOptions() as never));
  }
  return stoppers;
}

// A language service's worker lives while a document of its language is open. The component starts
// a service's worker with the first model of its language (each tab has one model) and keeps it,
// with the whole language service's memory, for the rest of the session or until it has been
// idle for minutes; here it is stopped as soon as the last model of its language goes.
/** What is seen of a model: its language, and whether it is gone. */
export interface LanguageModel {
  getLanguageId(): string;
  isDisposed(): boolean;
}

/** The component's model events, as far as languages go. */
export interface ModelEvents<M extends LanguageModel> {
  onDidCreateModel(listener: (model: M) => void): { dispose(): void };
  onWillDisposeModel(listener: (model: M) => void): { dispose(): void };
  onDidChangeModelLanguage(listener: (event: { readonly model: M; readonly oldLanguage: string }) => void): {
    dispose(): void;
  };
  getModels(): M[];
}

/**
 * Stops a language's worker, through `stoppers` (by language id), once no model of that language
 * is left; a language none of whose models was seen is left alone. Gives the function that ends
 * the watch.
 */
export function stopWorkersWhenUnused<M extends LanguageModel>(
  events: ModelEvents<M>,
  stoppers: ReadonlyMap<string, () => void>,
): () => void {
  // Languages with a model since their worker was last stopped: only these may have one running.
  const opened = new Set<string>();
  let checkAsked = false;

  const note = (language: string) => {
    if (stoppers.has(language)) opened.add(language);
  };
  // Run after the dispose, when the model is no longer among the component's models.
  const check = () => {
    checkAsked = false;
    if (opened.size === 0) return;
    const open = new Set(
      events
        .getModels()
        .filter((model) => !model.isDisposed())
        .map((model) => model.getLanguageId()),
    );
    for (const language of [...opened]) {
      if (open.has(language)) continue;
      opened.delete(language);
      stoppers.get(language)?.();
    }
  };
  const checkSoon = () => {
    if (checkAsked) return;
    checkAsked = true;
    queueMicrotask(check);
  };

  for (const model of events.getModels()) note(model.getLanguageId());
  const subscriptions = [
    events.onDidCreateModel((model) => note(model.getLanguageId())),
    events.onWillDisposeModel(checkSoon),
    events.onDidChangeModelLanguage(({ model }) => {
      note(model.getLanguageId());
      checkSoon();
    }),
  ];
  return () => {
    for (const subscription of subscriptions) subscription.dispose();
  };
}
