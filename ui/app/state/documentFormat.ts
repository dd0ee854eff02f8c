// What each open file is beyond its text: the encoding and byte order mark it is saved in, what
// its .editorconfig sets, and the indentation and line end its model holds; with the lists the
// status bar offers for them and the question asked when a save cannot keep a character. The
// editor's side (formatModels.ts) registers itself here once the editor is loaded.
import {
  getUiState,
  useUi,
  type FileEncoding,
  type FormatPicker,
  type FormatState,
  type Indentation,
  type LineEnd,
  type UnencodableQuestion,
} from './store';

export type { FileEncoding, FormatPicker, FormatState, Indentation, UnencodableQuestion } from './store';

/** The formats' slice of the one store. */
export function useFormat<T>(selector: (state: FormatState) => T): T {
  return useUi((state) => selector(state.format));
}

const formats = () => getUiState().format;

function setEntry<K extends 'encodings' | 'editorconfig' | 'chosen' | 'indentation' | 'lineEnds'>(
  key: K,
  id: string,
  value: FormatState[K][string] | null,
): void {
  const current = formats()[key] as Record<string, unknown>;
  if (value === null ? !(id in current) : current[id] === value) return;
  const next = { ...current };
  if (value === null) delete next[id];
  else next[id] = value;
  getUiState().updateFormat({ [key]: next } as Partial<FormatState>);
}

export const UTF8 = 'UTF-8';
export const isUtf8 = (encoding: string) => encoding.toUpperCase().replace(/[^A-Z0-9]/g, '') === 'UTF8';

export const encodingOf = (path: string): FileEncoding | null => (path ? (formats().encodings[path] ?? null) : null);
export const noteEncoding = (path: string, encoding: FileEncoding | null) => setEntry('encodings', path, encoding);
export const editorconfigOf = (path: string): Record<string, string> | null =>
  path ? (formats().editorconfig[path] ?? null) : null;
export function noteEditorconfig(path: string, properties: Record<string, string> | null): void {
  setEntry('editorconfig', path, properties && Object.keys(properties).length > 0 ? properties : null);
}
export const chosenEncodingOf = (path: string): string | null => formats().chosen[path] ?? null;
export const chooseEncoding = (path: string, encoding: string | null) => setEntry('chosen', path, encoding);
export const indentationOf = (identity: string): Indentation | null => formats().indentation[identity] ?? null;
export const noteIndentation = (identity: string, indentation: Indentation | null) => {
  const known = indentationOf(identity);
  if (
    indentation &&
    known &&
    known.insertSpaces === indentation.insertSpaces &&
    known.tabSize === indentation.tabSize &&
    known.indentSize === indentation.indentSize &&
    known.from === indentation.from
  )
    return;
  setEntry('indentation', identity, indentation);
};
export const lineEndOfModel = (identity: string): LineEnd | null => formats().lineEnds[identity] ?? null;
export const noteLineEnd = (identity: string, lineEnd: LineEnd | null) => setEntry('lineEnds', identity, lineEnd);

/** A Save As: the new file is written as the old one was. */
export function carryEncoding(from: string, to: string): void {
  if (!from || from === to) return;
  const encoding = encodingOf(from);
  if (encoding) noteEncoding(to, encoding);
}

/** The encoding an .editorconfig `charset` names, or null for none or one it does not know. */
export function charsetEncoding(charset: string | undefined): string | null {
  const names: Record<string, string> = {
    latin1: 'ISO-8859-1',
    'utf-8': UTF8,
    'utf-8-bom': UTF8,
    'utf-16le': 'UTF-16LE',
    'utf-16be': 'UTF-16BE',
  };
  return charset !== undefined && Object.hasOwn(names, charset) ? names[charset] : null;
}

/** The encodings the status bar and the palette offer, by ICU name. */
export const COMMON_ENCODINGS: ReadonlyArray<{ id: string; label: string }> = [
  { id: 'UTF-8', label: 'UTF-8' },
  { id: 'UTF-16LE', label: 'UTF-16 LE' },
  { id: 'UTF-16BE', label: 'UTF-16 BE' },
  { id: 'windows-1252', label: 'Western (Windows-1252)' },
  { id: 'ISO-8859-1', label: 'Western (ISO-8859-1, Latin-1)' },
  { id: 'ISO-8859-15', label: 'Western (ISO-8859-15)' },
  { id: 'windows-1250', label: 'Central European (Windows-1250)' },
  { id: 'ISO-8859-2', label: 'Central European (ISO-8859-2)' },
  { id: 'windows-1251', label: 'Cyrillic (Windows-1251)' },
  { id: 'KOI8-R', label: 'Cyrillic (KOI8-R)' },
  { id: 'KOI8-U', label: 'Cyrillic (KOI8-U)' },
  { id: 'ISO-8859-5', label: 'Cyrillic (ISO-8859-5)' },
  { id: 'windows-1253', label: 'Greek (Windows-1253)' },
  { id: 'ISO-8859-7', label: 'Greek (ISO-8859-7)' },
  { id: 'windows-1254', label: 'Turkish (Windows-1254)' },
  { id: 'windows-1255', label: 'Hebrew (Windows-1255)' },
  { id: 'windows-1256', label: 'Arabic (Windows-1256)' },
  { id: 'windows-1257', label: 'Baltic (Windows-1257)' },
  { id: 'windows-1258', label: 'Vietnamese (Windows-1258)' },
  { id: 'Shift_JIS', label: 'Japanese (Shift-JIS)' },
  { id: 'EUC-JP', label: 'Japanese (EUC-JP)' },
  { id: 'GB18030', label: 'Chinese Simplified (GB18030)' },
  { id: 'GBK', label: 'Chinese Simplified (GBK)' },
  { id: 'Big5', label: 'Chinese Traditional (Big5)' },
  { id: 'EUC-KR', label: 'Korean (EUC-KR)' },
];

const SHORT_NAMES: Record<string, string> = {
  UTF8: 'UTF-8',
  UTF16LE: 'UTF-16 LE',
  UTF16BE: 'UTF-16 BE',
  UTF32LE: 'UTF-32 LE',
  UTF32BE: 'UTF-32 BE',
  SHIFTJIS: 'Shift-JIS',
  ISO88591: 'ISO-8859-1',
};

/** The status bar's name for an encoding: "UTF-8", "UTF-16 LE with BOM", "Windows-1252", "Shift-JIS". */
export function encodingLabel(encoding: string, bom = false): string {
  const key = encoding.toUpperCase().replace(/[^A-Z0-9]/g, '');
  let name = SHORT_NAMES[key] ?? encoding;
  if (/^windows-/i.test(name)) name = `Windows-${name.slice(8)}`;
  return bom && key.startsWith('UTF') ? `${name} with BOM` : name;
}

/** The status bar's name for an indentation: "Spaces: 4" or "Tab Size: 8". */
export function indentationLabel(indentation: Pick<Indentation, 'insertSpaces' | 'tabSize' | 'indentSize'>): string {
  return indentation.insertSpaces ? `Spaces: ${indentation.indentSize}` : `Tab Size: ${indentation.tabSize}`;
}

/** A .editorconfig width: a whole number from 1 up, or null for anything else ("tab", "unset"). */
function width(value: string | undefined): number | null {
  if (value === undefined || !/^[1-9][0-9]*$/.test(value)) return null;
  const n = Number(value);
  return n <= 64 ? n : null;
}

/**
 * What .editorconfig makes of a document's indentation, over what the file's text showed
 * (`detected`, or null when it has no indented line) and the tab size setting. Tabs in C and
 * Makefiles are 8 columns wide unless the file's properties say otherwise.
 */
export function decideIndentation(
  detected: { insertSpaces: boolean; indentSize: number } | null,
  settingTabSize: number,
  language: string,
  properties: Record<string, string> | null,
): Indentation {
  const tabWide = language === 'c' || language === 'cpp' || language === 'makefile' ? 8 : settingTabSize;
  const base: Indentation = detected
    ? { insertSpaces: detected.insertSpaces, tabSize: settingTabSize, indentSize: detected.indentSize, from: 'file' }
    : { insertSpaces: language !== 'makefile', tabSize: settingTabSize, indentSize: settingTabSize, from: 'setting' };
  // Indenting with tabs tells how many levels a line is in, never how wide a tab is drawn.
  if (!base.insertSpaces) base.tabSize = base.indentSize = tabWide;
  if (!properties) return base;
  const style = properties.indent_style;
  const tabWidth = width(properties.tab_width);
  const byTabs = properties.indent_size === 'tab';
  const indentSize = width(properties.indent_size);
  if (style !== 'tab' && style !== 'space' && tabWidth === null && indentSize === null && !byTabs) return base;
  const insertSpaces = style === 'tab' ? false : style === 'space' ? true : base.insertSpaces;
  const tabSize = tabWidth ?? indentSize ?? (insertSpaces ? base.tabSize : tabWide);
  const levels = byTabs ? tabSize : (indentSize ?? (insertSpaces ? base.indentSize : tabSize));
  return { insertSpaces, tabSize, indentSize: levels, from: 'editorconfig' };
}

/** The editor's side: the models' line ends, indentation and the changes a user's save makes. */
export interface FormatEditor {
  convertLineEnds(identity: string, lineEnd: LineEnd): boolean;
  setIndentation(identity: string, indentation: Pick<Indentation, 'insertSpaces' | 'tabSize'>): void;
  /** Trims trailing whitespace, ends the text with a line end and converts line ends as `properties` ask. */
  applyOnSave(identity: string, properties: Record<string, string>): void;
}

let formatEditor: FormatEditor | null = null;
export function setFormatEditor(next: FormatEditor | null): void {
  formatEditor = next;
}
export const getFormatEditor = () => formatEditor;

/** Asks whether a save that cannot keep every character in `encoding` is made in UTF-8 instead. */
export function askUnencodable(name: string, encoding: string): Promise<'utf8' | 'cancel'> {
  return new Promise((resolve) => {
    // One question at a time: an earlier one still open is cancelled.
    formats().unencodable?.answer('cancel');
    const question: UnencodableQuestion = {
      name,
      encoding,
      answer: (choice) => {
        if (formats().unencodable === question) getUiState().updateFormat({ unencodable: null });
        resolve(choice);
      },
    };
    getUiState().updateFormat({ unencodable: question });
  });
}

export const openFormatPicker = (picker: FormatPicker | null) => getUiState().updateFormat({ picker });
