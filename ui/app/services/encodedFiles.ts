// Reading and saving files in their own encodings, beneath the identity checks of diskSync: a file
// read_text_file refuses as not UTF-8 (or as binary, which UTF-16 text looks like) is read again
// through the host's decoder, and a save writes the encoding the file was read in. A UTF-8 file
// takes the paths it always took. Each read also notes the file's .editorconfig properties.
import { chosenEncodingOf, encodingOf, isUtf8, noteEditorconfig, noteEncoding, UTF8 } from '../state/documentFormat';
import { getUiState } from '../state/store';
import * as host from '../base/hostClient';

export const NOT_UTF8_MESSAGE = 'This file is not valid UTF-8 text.';
export const BINARY_MESSAGE = 'This looks like a binary file, so Vellix Editor skipped opening it.';

/** The refusals of read_text_file that another encoding may answer. */
export function isEncodingRefusal(error: unknown): boolean {
  const text = host.errorText(error);
  return text === NOT_UTF8_MESSAGE || text === BINARY_MESSAGE;
}

const CANNOT_HOLD = /^This text has characters that (.+) cannot hold\.$/;
export function isCannotHold(error: unknown): boolean {
  return CANNOT_HOLD.test(host.errorText(error));
}

export interface EncodedFileHost {
  /** `fallback`: the encoding when nothing else decides one, '' for the host's default. */
  readEncodedFile: (path: string, encoding: string, fallback: string) => Promise<host.EncodedText>;
  saveEncodedFile: (path: string, content: host.DocumentText, expected: string, encoding: string) => Promise<string>;
  editorconfigProperties: (path: string) => Promise<Record<string, string>>;
}

const realHost: EncodedFileHost = {
  readEncodedFile: host.readEncodedFile,
  saveEncodedFile: host.saveEncodedFile,
  editorconfigProperties: host.editorconfigProperties,
};

/** The readers and the save diskSync is given, in place of the host's own. */
export function encodedFiles(
  readTextFile: (path: string) => Promise<string>,
  readTextFileInParts: (path: string, receive: host.TextReceiver) => Promise<void>,
  saveTextFile: (path: string, content: host.DocumentText, expected: string) => Promise<string>,
  files: EncodedFileHost = realHost,
) {
  async function decoded(path: string, encoding: string): Promise<string> {
    // Read at each call, so that a file opened after the setting changed gets the new one.
    const found = await files.readEncodedFile(path, encoding, getUiState().settings.fallbackEncoding);
    noteEncoding(path, { encoding: found.encoding, bom: found.bom, decidedBy: found.decidedBy });
    return found.text;
  }

  // The properties are known before the text is, so that the model made of it starts with them.
  async function withProperties<T>(path: string, read: () => Promise<T>): Promise<T> {
    const [text, properties] = await Promise.all([read(), files.editorconfigProperties(path).catch(() => null)]);
    noteEditorconfig(path, properties);
    return text;
  }

  async function read(path: string): Promise<string> {
    return withProperties(path, async () => {
      const chosen = chosenEncodingOf(path);
      if (chosen !== null) return decoded(path, chosen);
      try {
        const text = await readTextFile(path);
        noteEncoding(path, { encoding: UTF8, bom: text.startsWith('\uFEFF'), decidedBy: 'utf8' });
        return text;
      } catch (error) {
        if (!isEncodingRefusal(error)) throw error;
        return decoded(path, '');
      }
    });
  }

  async function readInParts(path: string, receive: host.TextReceiver): Promise<void> {
    return withProperties(path, async () => {
      const chosen = chosenEncodingOf(path);
      if (chosen !== null) return receive(await decoded(path, chosen), true);
      let bom = false;
      try {
        await readTextFileInParts(path, (part, first, plainLineFeeds) => {
          if (first) bom = part.startsWith('\uFEFF');
          receive(part, first, plainLineFeeds);
        });
        noteEncoding(path, { encoding: UTF8, bom, decidedBy: 'utf8' });
      } catch (error) {
        if (!isEncodingRefusal(error)) throw error;
        receive(await decoded(path, ''), true);
      }
    });
  }

  /** Writes in the encoding the file was read in (or chosen for it); UTF-8 as ever otherwise. */
  function save(path: string, content: host.DocumentText, expected: string): Promise<string> {
    const encoding = encodingOf(path)?.encoding ?? UTF8;
    if (isUtf8(encoding)) return saveTextFile(path, content, expected);
    return files.saveEncodedFile(path, content, expected, encoding);
  }

  return { readTextFile: read, readTextFileInParts: readInParts, saveTextFile: save };
}
