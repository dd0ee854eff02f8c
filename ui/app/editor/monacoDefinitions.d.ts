// The tokenizer definitions shipped with the editor component carry no type declarations.
declare module 'monaco-editor/languages/definitions/*' {
  import type { languages } from 'monaco-editor';
  export const conf: languages.LanguageConfiguration;
  export const language: languages.IMonarchLanguage;
}

// The editor component's builder of a model's text from parts, which its public API does not export.
declare module 'monaco-editor/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder' {
  /** What a model can be made from, besides a string. */
  export interface TextBufferFactory {
    readonly __textBufferFactory?: never;
  }
  export class PieceTreeTextBufferBuilder {
    acceptChunk(chunk: string): void;
    finish(normalizeEOL?: boolean): TextBufferFactory;
    /** Takes one chunk, whole characters only, with its lines found. */
    protected _acceptChunk2(chunk: string): void;
    protected chunks: import('monaco-editor/editor/common/model/pieceTreeTextBuffer/pieceTreeBase').StringBuffer[];
    protected lf: number;
    protected isBasicASCII: boolean;
    protected containsRTL: boolean;
    protected containsUnusualLineTerminators: boolean;
  }
}

declare module 'monaco-editor/editor/common/model/pieceTreeTextBuffer/pieceTreeBase' {
  /** A chunk of a model's text and the offsets at which its lines start. */
  export class StringBuffer {
    constructor(buffer: string, lineStarts: Uint16Array | Uint32Array);
    buffer: string;
    lineStarts: Uint16Array | Uint32Array;
  }
}

declare module 'monaco-editor/base/common/strings' {
  export function containsRTL(text: string): boolean;
  export function containsUnusualLineTerminators(text: string): boolean;
}

declare module 'monaco-editor/editor/common/model/textModel' {
  /** How a model turns what it is made from (a string, or a builder's result) into its text. */
  export function createTextBuffer(value: unknown, defaultEOL: number): { textBuffer: unknown; disposable: unknown };
  export class TextModel {
    isTooLargeForTokenization(): boolean;
  }
}
