import { describe, expect, it, vi } from 'vitest';
import { PieceTreeTextBufferBuilder } from 'monaco-editor/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder';
import { createTextBuffer, TextModel } from 'monaco-editor/editor/common/model/textModel';
import type * as monaco from 'monaco-editor';
import {
  attachAsTooLarge,
  createLineBuilder,
  installedMonacoVersion,
  internalsUsable,
  INTERNALS_WRITTEN_FOR,
  languageWorkerStoppers,
} from '../../app/editor/monacoInternals';

/** The text and line count of what a model would be made from, read the way the model reads it. */
function modelTextOf(value: string) {
  const { textBuffer } = createTextBuffer(value, 1) as {
    textBuffer: { getLinesContent(): string[]; getEOL(): string; getLineCount(): number };
  };
  return { text: textBuffer.getLinesContent().join(textBuffer.getEOL()), lines: textBuffer.getLineCount() };
}

describe("the component's version", () => {
  it('is the one its private parts were written for (an upgrade checks each of them again, then moves this)', () => {
    expect(installedMonacoVersion).toBe(INTERNALS_WRITTEN_FOR);
    expect(internalsUsable()).toBe(true);
  });

  it.each(['0.58.1', '0.59.0', '1.0.0', ''])('%s leaves the private parts alone', (version) => {
    expect(internalsUsable(version)).toBe(false);
  });
});

describe('building a model from parts', () => {
  it("overrides the builder's chunk step, which the builder calls once per whole-character chunk", () => {
    const step = (PieceTreeTextBufferBuilder.prototype as unknown as { _acceptChunk2: (chunk: string) => void })
      ._acceptChunk2;
    expect(typeof step).toBe('function');
    const seen: string[] = [];
    class Watching extends PieceTreeTextBufferBuilder {
      protected override _acceptChunk2(chunk: string): void {
        seen.push(chunk);
        super._acceptChunk2(chunk);
      }
    }
    const builder = new Watching();
    builder.acceptChunk('a\r');
    builder.acceptChunk('\nb');
    builder.finish();
    // The carriage return is held back until the next part tells whether a line feed follows.
    expect(seen.join('')).toBe('a\r\nb');
    expect(seen.length).toBeGreaterThan(0);
  });

  // Each row: parts, and whether the host found each plain. Both ways give the model the same text.
  it.each([
    { name: 'line feeds', parts: ['one\ntwo\n', 'three'], plain: true },
    { name: 'carriage returns across parts', parts: ['a\r', '\nb\r\n', 'c'], plain: false },
    { name: 'a pair split between parts', parts: ['x\n\uD83D', '\uDE42\ny'], plain: false },
    { name: 'right-to-left text', parts: ['a\n\u05e9\u05dc\n'], plain: false },
    { name: 'a byte order mark', parts: ['\uFEFFa\n', 'b'], plain: false },
  ])('$name: the private builder and the public way agree', ({ parts, plain }) => {
    const results = [true, false].map((useInternals) => {
      const builder = createLineBuilder(useInternals);
      for (const part of parts) builder.accept(part, plain ? part.split('\n').length - 1 : undefined);
      return builder.finish();
    });
    // The model is made from the builder's result as from a string (the model service hands on either).
    expect(typeof results[0]).not.toBe('string');
    expect(typeof results[1]).toBe('string');
    expect(modelTextOf(results[0])).toEqual(modelTextOf(results[1]));
    expect(modelTextOf(results[1]).text).toBe(parts.join('').replace(/^\uFEFF/, ''));
  });
});

describe('taking a large model as too large to colour', () => {
  const fakeModel = () => ({}) as unknown as monaco.editor.ITextModel & { isTooLargeForTokenization?: () => boolean };

  it('is what the model answers, from its own method, when the editor takes it', () => {
    expect(typeof TextModel.prototype.isTooLargeForTokenization).toBe('function');
  });

  it('says so only while the editor takes the model, even when taking it fails', () => {
    const model = fakeModel();
    expect(attachAsTooLarge(model, () => model.isTooLargeForTokenization?.())).toBe(true);
    expect('isTooLargeForTokenization' in model).toBe(false);
    expect(() =>
      attachAsTooLarge(model, () => {
        throw new Error('no');
      }),
    ).toThrow('no');
    expect('isTooLargeForTokenization' in model).toBe(false);
  });

  it('under another version, leaves the model as it is', () => {
    const model = fakeModel();
    const attach = vi.fn(() => model.isTooLargeForTokenization?.());
    expect(attachAsTooLarge(model, attach, false)).toBeUndefined();
    expect(attach).toHaveBeenCalledOnce();
  });
});

// That setting a service's options to themselves stops its worker is checked in the page itself
// (tests/browser/languageWorkers.test.mjs): the services need a browser to load.
describe("stopping a language service's worker", () => {
  const services = () => {
    const set: string[] = [];
    const optionsOf = (name: string) => ({
      options: { name },
      setOptions: (o: { name: string }) => void set.push(o.name),
    });
    return {
      set,
      json: {
        jsonDefaults: {
          diagnosticsOptions: { name: 'json' },
          setDiagnosticsOptions: (o: { name: string }) => void set.push(o.name),
        },
      },
      css: { cssDefaults: optionsOf('css'), scssDefaults: optionsOf('scss'), lessDefaults: optionsOf('less') },
      html: {
        htmlDefaults: optionsOf('html'),
        handlebarDefaults: optionsOf('handlebars'),
        razorDefaults: optionsOf('razor'),
      },
      typescript: {
        typescriptDefaults: {
          getCompilerOptions: () => ({ name: 'typescript' }),
          setCompilerOptions: (o: { name: string }) => void set.push(o.name),
        },
        javascriptDefaults: {
          getCompilerOptions: () => ({ name: 'javascript' }),
          setCompilerOptions: (o: { name: string }) => void set.push(o.name),
        },
      },
    };
  };

  it("sets each language's own service's options again, as they are", () => {
    const fake = services();
    const stoppers = languageWorkerStoppers(fake as never, true);
    for (const language of ['json', 'css', 'scss', 'less', 'html', 'handlebars', 'razor', 'typescript', 'javascript']) {
      stoppers.get(language)!();
      expect(fake.set.pop()).toBe(language);
    }
  });

  it('under another version leaves every worker to the component', () => {
    expect(languageWorkerStoppers(services() as never, false).size).toBe(0);
  });
});
