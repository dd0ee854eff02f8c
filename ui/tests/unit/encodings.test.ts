import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDocuments, type DocumentDeps } from '../../app/services/documents';
import {
  decideIndentation,
  encodingLabel,
  encodingOf,
  chooseEncoding,
  noteEditorconfig,
  noteEncoding,
} from '../../app/state/documentFormat';
import { BINARY_MESSAGE, encodedFiles, NOT_UTF8_MESSAGE, type EncodedFileHost } from '../../app/services/encodedFiles';
import { cannotHoldText, type DocumentText, type EncodedText } from '../../app/base/hostClient';
import { createPageStore } from '../../app/state/pageState';
import { createUiStore, getUiState, initialFormatState, isDirty, type EditorTab } from '../../app/state/store';
import { defaultSettings } from '../../app/base/settingsModel';

afterEach(() => getUiState().updateFormat(initialFormatState()));

const encoded = (text: string, encoding: string, decidedBy: EncodedText['decidedBy'] = 'detector'): EncodedText => ({
  text,
  encoding,
  bom: text.startsWith('\uFEFF'),
  decidedBy,
  confidence: 40,
});

/** The host's commands over a few files: UTF-8 ones read_text_file reads, others only the decoder. */
function fakeHost(files: Record<string, { utf8?: string; refusal?: string; decoded?: EncodedText }>) {
  const readTextFile = vi.fn(async (path: string) => {
    const file = files[path];
    if (!file) throw 'No such file or directory (os error 2)';
    if (file.utf8 === undefined) throw file.refusal ?? NOT_UTF8_MESSAGE;
    return file.utf8;
  });
  const readTextFileInParts = vi.fn(async (path: string, receive: (part: string, first: boolean) => void) => {
    const text = await readTextFile(path);
    receive(text.slice(0, 1), true);
    receive(text.slice(1), false);
  });
  const saveTextFile = vi.fn(async () => 'id:utf8');
  const host: EncodedFileHost = {
    readEncodedFile: vi.fn(async (path: string, encoding: string) => {
      const file = files[path];
      if (!file?.decoded) throw 'No such file or directory (os error 2)';
      return encoding ? { ...file.decoded, encoding, decidedBy: 'chosen' as const } : file.decoded;
    }),
    saveEncodedFile: vi.fn(async () => 'id:encoded'),
    editorconfigProperties: vi.fn(async (path: string): Promise<Record<string, string>> =>
      path.startsWith('/proj/') ? { indent_style: 'tab' } : {},
    ),
  };
  return {
    readTextFile,
    readTextFileInParts,
    saveTextFile,
    host,
    files: encodedFiles(readTextFile, readTextFileInParts, saveTextFile, host),
  };
}

describe('reading a file in its encoding', () => {
  const FILES = {
    '/w/plain.txt': { utf8: 'plain\n' },
    '/w/marked.txt': { utf8: '\uFEFFmarked\n' },
    '/w/latin1.txt': { refusal: NOT_UTF8_MESSAGE, decoded: encoded('café\n', 'ISO-8859-1') },
    '/w/wide.txt': { refusal: BINARY_MESSAGE, decoded: encoded('\uFEFFwide\n', 'UTF-16LE', 'bom') },
    '/w/image.png': { refusal: BINARY_MESSAGE },
    '/proj/main.c': { refusal: NOT_UTF8_MESSAGE, decoded: encoded('int x;\n', 'windows-1252', 'default') },
  };

  it.each([
    ['a UTF-8 file as ever', '/w/plain.txt', 'plain\n', { encoding: 'UTF-8', bom: false, decidedBy: 'utf8' }, false],
    [
      'a UTF-8 file with a mark',
      '/w/marked.txt',
      '\uFEFFmarked\n',
      { encoding: 'UTF-8', bom: true, decidedBy: 'utf8' },
      false,
    ],
    [
      'not UTF-8: decoded',
      '/w/latin1.txt',
      'café\n',
      { encoding: 'ISO-8859-1', bom: false, decidedBy: 'detector' },
      true,
    ],
    [
      '"binary" UTF-16: decoded',
      '/w/wide.txt',
      '\uFEFFwide\n',
      { encoding: 'UTF-16LE', bom: true, decidedBy: 'bom' },
      true,
    ],
  ])('%s, whole and in parts', async (_, path, text, encoding, decoder) => {
    for (const inParts of [false, true]) {
      const h = fakeHost(FILES);
      noteEncoding(path, null);
      let got = '';
      if (inParts) await h.files.readTextFileInParts(path, (part, first) => (got = first ? part : got + part));
      else got = await h.files.readTextFile(path);
      expect(got).toBe(text);
      expect(encodingOf(path)).toEqual(encoding);
      expect(vi.mocked(h.host.readEncodedFile).mock.calls).toEqual(decoder ? [[path, '', '']] : []);
    }
  });

  it("a binary file and a missing one fail with the host's error, noting no encoding", async () => {
    const h = fakeHost(FILES);
    await expect(h.files.readTextFile('/w/image.png')).rejects.toBe('No such file or directory (os error 2)');
    await expect(h.files.readTextFile('/w/gone.txt')).rejects.toBe('No such file or directory (os error 2)');
    // Only a refusal of the encoding goes to the decoder.
    expect(vi.mocked(h.host.readEncodedFile).mock.calls).toEqual([['/w/image.png', '', '']]);
    expect(encodingOf('/w/gone.txt')).toBeNull();
  });

  it('the fallback encoding set in the settings reaches the host, as set at the time of each read', async () => {
    const fallbackSet = (fallbackEncoding: string) =>
      getUiState().setSettings({ ...getUiState().settings, fallbackEncoding });
    try {
      const h = fakeHost(FILES);
      fallbackSet('windows-1251');
      await h.files.readTextFile('/w/latin1.txt');
      await h.files.readTextFileInParts('/w/wide.txt', () => {});
      fallbackSet('KOI8-R');
      await h.files.readTextFile('/proj/main.c');
      expect(vi.mocked(h.host.readEncodedFile).mock.calls).toEqual([
        ['/w/latin1.txt', '', 'windows-1251'],
        ['/w/wide.txt', '', 'windows-1251'],
        ['/proj/main.c', '', 'KOI8-R'],
      ]);
    } finally {
      fallbackSet('');
    }
  });

  it('an encoding chosen for a path reads it in that encoding, without deciding again', async () => {
    const h = fakeHost(FILES);
    chooseEncoding('/w/latin1.txt', 'KOI8-R');
    expect(await h.files.readTextFile('/w/latin1.txt')).toBe('café\n');
    expect(h.readTextFile).not.toHaveBeenCalled();
    expect(encodingOf('/w/latin1.txt')).toMatchObject({ encoding: 'KOI8-R', decidedBy: 'chosen' });
  });

  it('the .editorconfig properties are known once the text is', async () => {
    const h = fakeHost(FILES);
    let seen: unknown = 'not yet';
    vi.mocked(h.host.editorconfigProperties).mockImplementation(async () => {
      await Promise.resolve();
      return { indent_style: 'tab' };
    });
    await h.files.readTextFileInParts('/proj/main.c', () => {});
    seen = getUiState().format.editorconfig['/proj/main.c'];
    expect(seen).toEqual({ indent_style: 'tab' });
  });

  it('a save writes the encoding the file was read in; a UTF-8 file goes the way it always went', async () => {
    const h = fakeHost(FILES);
    await h.files.readTextFile('/w/latin1.txt');
    await h.files.readTextFile('/w/plain.txt');
    expect(await h.files.saveTextFile('/w/latin1.txt', 'café!\n', 'v1')).toBe('id:encoded');
    expect(await h.files.saveTextFile('/w/plain.txt', 'plain!\n', 'v2')).toBe('id:utf8');
    // A file never read (a new name) is UTF-8.
    expect(await h.files.saveTextFile('/w/new.txt', 'new\n', '')).toBe('id:utf8');
    expect(vi.mocked(h.host.saveEncodedFile).mock.calls).toEqual([['/w/latin1.txt', 'café!\n', 'v1', 'ISO-8859-1']]);
    expect(h.saveTextFile.mock.calls).toEqual([
      ['/w/plain.txt', 'plain!\n', 'v2'],
      ['/w/new.txt', 'new\n', ''],
    ]);
  });
});

describe('the indentation a document gets', () => {
  const spaces4 = { insertSpaces: true, indentSize: 4 };
  const tabs = { insertSpaces: false, indentSize: 2 };
  it.each([
    [
      'spaces found in the text',
      spaces4,
      'typescript',
      null,
      { insertSpaces: true, tabSize: 2, indentSize: 4, from: 'file' },
    ],
    [
      'nothing found: the setting',
      null,
      'typescript',
      null,
      { insertSpaces: true, tabSize: 2, indentSize: 2, from: 'setting' },
    ],
    [
      'tabs in a text file: as wide as the setting',
      tabs,
      'plaintext',
      null,
      { insertSpaces: false, tabSize: 2, indentSize: 2, from: 'file' },
    ],
    ['tabs in C: 8 wide', tabs, 'c', null, { insertSpaces: false, tabSize: 8, indentSize: 8, from: 'file' }],
    [
      'a Makefile without indented lines: tabs, 8 wide',
      null,
      'makefile',
      null,
      { insertSpaces: false, tabSize: 8, indentSize: 8, from: 'setting' },
    ],
    [
      'indent_style = tab over spaces found',
      spaces4,
      'c',
      { indent_style: 'tab', indent_size: 'tab' },
      { insertSpaces: false, tabSize: 8, indentSize: 8, from: 'editorconfig' },
    ],
    [
      'tab_width = 4 in C',
      tabs,
      'c',
      { indent_style: 'tab', tab_width: '4' },
      { insertSpaces: false, tabSize: 4, indentSize: 4, from: 'editorconfig' },
    ],
    [
      'indent_size = 3 with spaces',
      null,
      'typescript',
      { indent_style: 'space', indent_size: '3', tab_width: '3' },
      { insertSpaces: true, tabSize: 3, indentSize: 3, from: 'editorconfig' },
    ],
    [
      'levels of 4 with tabs 8 wide',
      null,
      'c',
      { indent_style: 'tab', indent_size: '4', tab_width: '8' },
      { insertSpaces: false, tabSize: 8, indentSize: 4, from: 'editorconfig' },
    ],
    [
      'properties about something else leave it',
      spaces4,
      'typescript',
      { charset: 'latin1' },
      { insertSpaces: true, tabSize: 2, indentSize: 4, from: 'file' },
    ],
    [
      'a width that is no number is passed over',
      spaces4,
      'typescript',
      { indent_size: 'unset' },
      { insertSpaces: true, tabSize: 2, indentSize: 4, from: 'file' },
    ],
  ] as const)('%s', (_, detected, language, properties, expected) => {
    expect(decideIndentation(detected, 2, language, properties)).toEqual(expected);
  });
});

describe("the status bar's encoding names", () => {
  it.each([
    ['UTF-8', false, 'UTF-8'],
    ['UTF-8', true, 'UTF-8 with BOM'],
    ['UTF-16LE', true, 'UTF-16 LE with BOM'],
    ['UTF-16BE', false, 'UTF-16 BE'],
    ['windows-1252', false, 'Windows-1252'],
    ['Shift_JIS', false, 'Shift-JIS'],
    ['KOI8-R', false, 'KOI8-R'],
    // A mark belongs to Unicode encodings only.
    ['ISO-8859-1', true, 'ISO-8859-1'],
  ])('%s (mark: %s) is %j', (encoding, bom, label) => {
    expect(encodingLabel(encoding, bom)).toBe(label);
  });
});

describe('a save the encoding cannot hold', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const PATH = '/w/latin1.txt';
  function harness() {
    const tab: EditorTab = {
      id: PATH,
      path: PATH,
      name: 'latin1.txt',
      language: 'plaintext',
      content: 'caf\u00e9 \u65e5\n',
      version: 2,
      savedVersion: 1,
      preview: false,
    };
    const store = createUiStore({
      tabs: [tab],
      workspace: { activeTabId: PATH, expandedNodes: [], rootPath: null },
      settings: defaultSettings(),
    });
    const page = createPageStore();
    const written: Array<[string, DocumentText, string]> = [];
    const deps = {
      store,
      page,
      readTextFile: vi.fn(),
      readTextFileInParts: vi.fn(),
      // The host's refusal while the file's encoding is Latin-1.
      writeFile: vi.fn(async (path: string, content: DocumentText) => {
        const encoding = encodingOf(path)?.encoding ?? 'UTF-8';
        if (encoding === 'ISO-8859-1') throw cannotHoldText(encoding);
        written.push([path, content, encoding]);
      }),
      openDialog: vi.fn(async () => null),
      saveDialog: vi.fn(async () => '/w/copy.txt'),
      requestWindowClose: vi.fn(async () => {}),
      editor: () => null,
      models: () => null,
      detectLanguage: () => 'plaintext',
      languagesReady: async () => {},
      refreshWorkspace: vi.fn(async () => {}),
      now: () => 1000,
      peekFile: vi.fn(),
      adoptIdentity: vi.fn(),
    } as unknown as DocumentDeps;
    noteEncoding(PATH, { encoding: 'ISO-8859-1', bom: false, decidedBy: 'detector' });
    return { store, page, written, docs: createDocuments(deps), tab: () => store.getState().tabs[0] };
  }

  const question = () => getUiState().format.unencodable;

  it('asks instead of writing, and Cancel leaves the file unwritten and the tab dirty', async () => {
    const h = harness();
    const saving = h.docs.saveTab(h.tab());
    await vi.waitFor(() => expect(question()).toMatchObject({ name: 'latin1.txt', encoding: 'ISO-8859-1' }));
    question()!.answer('cancel');
    expect(await saving).toBeNull();
    expect(h.written).toEqual([]);
    expect(isDirty(h.tab())).toBe(true);
    expect(encodingOf(PATH)?.encoding).toBe('ISO-8859-1');
    // Cancelled, not failed: nothing in the banner.
    expect(h.page.getState().bannerMessage).toBeNull();
    expect(question()).toBeNull();
  });

  it('Save as UTF-8 writes the whole text in UTF-8, and the file is UTF-8 from then on', async () => {
    const h = harness();
    const saving = h.docs.saveTab(h.tab());
    await vi.waitFor(() => expect(question()).not.toBeNull());
    question()!.answer('utf8');
    expect(await saving).toBe(PATH);
    expect(h.written).toEqual([[PATH, 'caf\u00e9 \u65e5\n', 'UTF-8']]);
    expect(isDirty(h.tab())).toBe(false);
    expect(encodingOf(PATH)).toMatchObject({ encoding: 'UTF-8', decidedBy: 'chosen' });
  });

  it('a new file takes the charset its .editorconfig names', async () => {
    const h = harness();
    const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
      if (command === 'editorconfig_properties' && args.path === '/w/copy.txt') return { charset: 'utf-16le' };
      throw `unexpected ${command}`;
    });
    vi.stubGlobal('__VELLIX_HOST__', { invoke, listen: async () => () => {} });
    try {
      noteEncoding(PATH, null);
      expect(await h.docs.saveTab(h.tab(), true)).toBe('/w/copy.txt');
    } finally {
      vi.unstubAllGlobals();
    }
    expect(h.written).toEqual([['/w/copy.txt', 'caf\u00e9 \u65e5\n', 'UTF-16LE']]);
    expect(encodingOf('/w/copy.txt')).toMatchObject({ decidedBy: 'editorconfig' });
  });

  it('Save As writes the new file in the encoding the document was read in', async () => {
    const h = harness();
    noteEncoding(PATH, { encoding: 'KOI8-R', bom: false, decidedBy: 'detector' });
    noteEditorconfig('/w/copy.txt', null);
    expect(await h.docs.saveTab(h.tab(), true)).toBe('/w/copy.txt');
    expect(h.written).toEqual([['/w/copy.txt', 'caf\u00e9 \u65e5\n', 'KOI8-R']]);
  });
});
