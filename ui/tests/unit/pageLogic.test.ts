import { afterEach, describe, expect, it, vi } from 'vitest';
import { lineHeightFor, editorOptions } from '../../app/base/editorOptions';
import { fileIconKind } from '../../app/base/fileIcons';
import { findInlineMatches } from '../../app/base/inlineMatches';
import { dropGap, indexForGap } from '../../app/views/tabBar';
import { detectLanguageIn, parentPath, relativeToRoot, type LanguageEntry } from '../../app/base/languages';
import { defaultSettings, mergeLoadedSettings, withOpenedFolder } from '../../app/base/settingsModel';
import { editorThemeName, pageThemeClass, themeLabel } from '../../app/base/themes';

// The head of the editor component's registry, in its order, with the
// extensions that overlap: order decides ".h", ".pp", ".ml" and ".s".
const REGISTRY: LanguageEntry[] = [
  { id: 'plaintext', extensions: ['.txt'] },
  { id: 'json', extensions: ['.json'] },
  { id: 'c', extensions: ['.c', '.h'] },
  { id: 'cpp', extensions: ['.cpp', '.h', '.hpp'] },
  { id: 'dockerfile', extensions: ['.dockerfile'] },
  { id: 'fsharp', extensions: ['.fs', '.ml'] },
  { id: 'mips', extensions: ['.s'] },
  { id: 'pascal', extensions: ['.pas', '.pp'] },
  { id: 'ruby', extensions: ['.rb', '.pp'] },
  { id: 'st', extensions: ['.st', '.TcPOU'] },
  { id: 'typescript', extensions: ['.ts'] },
];

describe('detectLanguage', () => {
  it.each([
    ['/w/Dockerfile', 'dockerfile'],
    ['/w/src/Makefile', 'makefile'],
    ['/w/notes.TXT', 'plaintext'],
    ['/w/lib.h', 'c'],
    ['/w/site.pp', 'pascal'],
    ['/w/a.ml', 'fsharp'],
    ['/w/boot.s', 'mips'],
    ['/w/prog.tcpou', 'st'],
    ['/w/LICENSE', 'plaintext'],
    ['/w/Makefile.d/x.ts', 'typescript'],
  ])('%s is %s', (path, language) => {
    expect(detectLanguageIn(REGISTRY, path)).toBe(language);
  });

  const SHELLISH: LanguageEntry[] = [...REGISTRY, ...['shell', 'python', 'javascript', 'perl'].map((id) => ({ id }))];
  it.each([
    ['/w/bin/run', '#!/bin/bash\necho hi\n', 'shell'],
    ['/w/bin/run', '#!/bin/sh', 'shell'],
    ['/w/bin/run', '#! /usr/bin/zsh -f\n', 'shell'],
    ['/w/bin/tool', '#!/usr/bin/env python3\nprint(1)\n', 'python'],
    ['/w/bin/tool', '#!/usr/bin/python3.11 -u\n', 'python'],
    ['/w/bin/tool', '#!/usr/bin/env -S node --no-warnings\n', 'javascript'],
    ['/w/bin/tool', '#!/usr/bin/env LANG=C perl -w\n', 'perl'],
    ['/w/bin/tool', '#!/usr/bin/env\n', 'plaintext'],
    // An interpreter the editor has no language for, or none named at all.
    ['/w/bin/tool', '#!/usr/bin/julia\n', 'plaintext'],
    ['/w/bin/tool', '#!/usr/bin/ruby\n', 'ruby'],
    ['/w/bin/tool', '#!/usr/bin/awk -f\n', 'plaintext'],
    ['/w/bin/tool', '# not a shebang\n#!/bin/sh\n', 'plaintext'],
    ['/w/bin/tool', '\n#!/bin/sh\n', 'plaintext'],
    // The name decides first; only an extensionless name looks at the text.
    ['/w/notes.txt', '#!/bin/bash\n', 'plaintext'],
    ['/w/x.ts', '#!/usr/bin/env python3\n', 'typescript'],
    ['/w/.envrc', '#!/bin/bash\n', 'shell'],
    ['/w/Makefile', '#!/usr/bin/make -f\n', 'makefile'],
  ])('%s starting %j is %s', (path, text, language) => {
    expect(detectLanguageIn(SHELLISH, path, text)).toBe(language);
  });
});

describe('paths beside the workspace', () => {
  it.each([
    ['/w/src/a.ts', '/w', 'src/a.ts'],
    ['/w', '/w', ''],
    ['/w2/a.ts', '/w', '/w2/a.ts'],
    ['/w/a.ts', null, '/w/a.ts'],
  ])('relativeToRoot(%s, %s) = %j', (path, root, expected) => {
    expect(relativeToRoot(path, root)).toBe(expected);
  });

  it.each([
    ['/w/src/a.ts', '/w/src'],
    ['/a.ts', '/a.ts'],
    ['name', 'name'],
  ])('parentPath(%s) = %s', (path, expected) => {
    expect(parentPath(path)).toBe(expected);
  });
});

describe('editor options', () => {
  it.each([
    [12, 19],
    [14, 22],
    [24, 38],
    [25, 40],
  ])('font size %i gives line height %i', (size, height) => {
    expect(lineHeightFor(size)).toBe(height);
  });

  it.each([
    ['off', 'auto'],
    ['on', 'hidden'],
  ])('word wrap %s shows the horizontal scroll bar as %s', (wordWrap, horizontal) => {
    const options = editorOptions({ ...defaultSettings(), wordWrap });
    expect(options.scrollbar).toMatchObject({
      horizontal,
      vertical: 'hidden',
      horizontalScrollbarSize: 8,
      alwaysConsumeMouseWheel: false,
    });
    expect(options.wordWrap).toBe(wordWrap);
  });

  // Prose opens no list while typing; code does. The tab's language counts, including one the
  // component does not colour ("makefile").
  it.each([
    ['plaintext', false],
    ['markdown', false],
    ['restructuredtext', false],
    ['python', true],
    ['javascript', true],
    ['makefile', true],
  ])('%s: suggestions while typing %s, with the words of its own document only', (language, whileTyping) => {
    const options = editorOptions(defaultSettings(), language);
    expect([options.quickSuggestions, options.wordBasedSuggestions]).toEqual([whileTyping, 'currentDocument']);
  });
});

describe('themes', () => {
  it.each([
    ['ember', 'theme-ember', 'vellix-ember', 'Ember Dark'],
    ['paper', 'theme-paper', 'vellix-paper', 'Paper Light'],
    ['solar', 'theme-solar', 'vellix-ember', ''],
  ])('%s', (theme, pageClass, editorTheme, label) => {
    expect([pageThemeClass(theme), editorThemeName(theme), themeLabel(theme)]).toEqual([pageClass, editorTheme, label]);
  });

  const light = { dark: false, highContrast: false };
  const dark = { dark: true, highContrast: false };
  const lightContrast = { dark: false, highContrast: true };
  const darkContrast = { dark: true, highContrast: true };
  it.each([
    ['system', light, 'theme-paper theme-system', 'vellix-paper', 'System Light'],
    ['system', dark, 'theme-ember theme-system', 'vellix-ember', 'System Dark'],
    ['system', lightContrast, 'theme-paper theme-system theme-contrast', 'hc-light', 'System Light, High Contrast'],
    ['system', darkContrast, 'theme-ember theme-system theme-contrast', 'hc-black', 'System Dark, High Contrast'],
    // A scheme chosen by name keeps its lightness whatever the desktop prefers; contrast still counts.
    ['ember', light, 'theme-ember', 'vellix-ember', 'Ember Dark'],
    ['paper', dark, 'theme-paper', 'vellix-paper', 'Paper Light'],
    ['ember', lightContrast, 'theme-ember theme-contrast', 'hc-black', 'Ember Dark, High Contrast'],
    ['paper', darkContrast, 'theme-paper theme-contrast', 'hc-light', 'Paper Light, High Contrast'],
  ])('%s with %o', (theme, appearance, pageClass, editorTheme, label) => {
    expect([
      pageThemeClass(theme, appearance),
      editorThemeName(theme, appearance),
      themeLabel(theme, appearance),
    ]).toEqual([pageClass, editorTheme, label]);
  });
});

describe('inline matches', () => {
  it('lists one match per line at its first occurrence, case-insensitively', () => {
    const matches = findInlineMatches('  Foo foo\nbar\n\tfoo', 'FOO', '/w/a');
    expect(matches).toEqual([
      { line: 1, column: 3, preview: 'Foo foo', filePath: '/w/a' },
      { line: 3, column: 2, preview: 'foo', filePath: '/w/a' },
    ]);
  });

  it('keeps the first 80 matching lines', () => {
    const matches = findInlineMatches(Array(100).fill('x').join('\n'), 'x', 'a');
    expect(matches).toHaveLength(80);
    expect(matches[79].line).toBe(80);
  });

  it.each(['', '   '])('a blank query %j finds nothing', (query) => {
    expect(findInlineMatches('   ', query, 'a')).toEqual([]);
  });

  it('searches with the untrimmed query', () => {
    expect(findInlineMatches('ab\na b', ' b', 'a').map((m) => m.line)).toEqual([2]);
  });
});

describe('settings records', () => {
  it('merges a loaded record over the defaults, nested records key by key', () => {
    const merged = mergeLoadedSettings({ theme: 'sublime', fontSize: 16, github: { username: 'me' }, workspace: null });
    expect(merged).toEqual({
      ...defaultSettings(),
      fontSize: 16,
      github: { connected: false, token: '', username: 'me' },
    });
  });

  it.each([null, 'text', 42, []])('falls back to the defaults for %j', (loaded) => {
    expect(mergeLoadedSettings(loaded)).toEqual(defaultSettings());
  });

  it('opening a folder puts it first among recent folders', () => {
    const settings = withOpenedFolder({ ...defaultSettings(), recentFolders: ['/a', '/w', '/b'] }, '/w');
    expect(settings.recentFolders).toEqual(['/w', '/a', '/b']);
  });
});

describe('file icon kinds', () => {
  it.each([
    ['package.json', 'json'],
    ['.gitignore', 'file'],
    ['name.', 'file'],
    ['README', 'file'],
    ['Dockerfile', 'dockerfile'],
    ['notes.md~', 'md'],
    ['a.+++', 'file'],
  ])('%s is %s', (name, kind) => {
    expect(fileIconKind(name)).toBe(kind);
  });
});

describe('host client', () => {
  afterEach(() => {
    delete (globalThis as { __VELLIX_HOST__?: unknown }).__VELLIX_HOST__;
    vi.resetModules();
  });

  it('without a host: files fail with a page error, search is empty, saving settings resolves, loading fails', async () => {
    const host = await import('../../app/base/hostClient');
    const failure = await host.readTextFile('/w/a').catch((error: unknown) => host.errorText(error));
    expect(failure).toBe('Error: The desktop runtime is not available.');
    await expect(host.searchInWorkspace('q', '/w')).resolves.toEqual([]);
    await expect(host.saveSettings(defaultSettings())).resolves.toBeNull();
    await expect(host.loadSettings()).rejects.toBeDefined();
  });

  it('passes a host error string through unchanged and sends exactly the argument keys', async () => {
    const invoke = vi.fn(async () => {
      throw 'Destination already exists.';
    });
    (globalThis as { __VELLIX_HOST__?: unknown }).__VELLIX_HOST__ = { invoke, listen: vi.fn() };
    const host = await import('../../app/base/hostClient');
    const failure = await host.renamePath('/a', '/b').catch((error: unknown) => host.errorText(error));
    expect(failure).toBe('Destination already exists.');
    expect(invoke).toHaveBeenCalledWith('rename_path', { path: '/a', newPath: '/b' });
  });

  it('renewing a subscription while set-ups are pending leaves exactly one live handler', async () => {
    const handlers = new Set<(payload: unknown) => void>();
    const setups: Array<() => void> = [];
    const listen = (_event: string, handler: (payload: unknown) => void) =>
      new Promise<() => void>((resolve) => {
        handlers.add(handler);
        setups.push(() => resolve(() => handlers.delete(handler)));
      });
    (globalThis as { __VELLIX_HOST__?: unknown }).__VELLIX_HOST__ = { invoke: vi.fn(), listen };
    const host = await import('../../app/base/hostClient');
    const received: unknown[] = [];
    let end = host.subscribe('native-menu-command', (id) => received.push(id));
    for (let i = 0; i < 3; i++) {
      end();
      end = host.subscribe('native-menu-command', (id) => received.push(id));
    }
    for (const h of handlers) h('native.save');
    expect(received).toEqual(['native.save']);
    setups.forEach((complete) => complete());
    await Promise.resolve();
    await Promise.resolve();
    expect(handlers.size).toBe(1);
  });

  it.each([
    [null, null],
    [['/a'], null],
    ['/w/a', '/w/a'],
  ])('an open dialog answer %j reads as %j', async (answer, expected) => {
    (globalThis as { __VELLIX_HOST__?: unknown }).__VELLIX_HOST__ = {
      invoke: vi.fn(async () => answer),
      listen: vi.fn(),
    };
    const host = await import('../../app/base/hostClient');
    await expect(host.openDialog({ directory: false })).resolves.toBe(expected);
  });
});

describe('where a dragged tab drops', () => {
  // Three tabs of 100 pixels from x = 10.
  const tabs = [10, 110, 210].map((left) => ({ left, width: 100, right: left + 100 }));
  it.each([
    ['before the first tab', 0, 0, 10],
    ["the first tab's left half", 59, 0, 10],
    ["the first tab's right half", 61, 1, 110],
    ["the last tab's right half", 290, 3, 310],
    ["past the strip's end", 900, 3, 310],
  ])('%s', (_, x, gap, markX) => {
    expect(dropGap(tabs, x)).toEqual({ gap, x: markX });
  });

  it.each([
    // from, gap, index taken
    [0, 0, 0],
    [0, 1, 0],
    [0, 3, 2],
    [2, 0, 0],
    [2, 2, 2],
    [2, 3, 2],
    [1, 3, 2],
  ])('the tab at %d dropped at gap %d takes index %d', (from, gap, index) => {
    expect(indexForGap(from, gap)).toBe(index);
  });
});
