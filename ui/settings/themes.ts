// The two colour schemes: the page class, the editor theme and the status-bar
// label of each, and the editor themes' definitions.
import type { editor } from 'monaco-editor';

export const EMBER_EDITOR_THEME = 'vellix-ember';
export const PAPER_EDITOR_THEME = 'vellix-paper';

export function pageThemeClass(theme: string): string {
  return `theme-${theme}`;
}

export function editorThemeName(theme: string): string {
  return theme === 'paper' ? PAPER_EDITOR_THEME : EMBER_EDITOR_THEME;
}

export function themeLabel(theme: string): string {
  if (theme === 'ember') return 'Ember Dark';
  if (theme === 'paper') return 'Paper Light';
  return '';
}

export const emberTheme: editor.IStandaloneThemeData = {
  base: 'vs-dark',
  inherit: false,
  colors: {
    'editor.background': '#282923',
    'editor.foreground': '#e8e8df',
    'editorLineNumber.foreground': '#7d7e75',
    'editorLineNumber.activeForeground': '#b9b9b1',
    'editor.lineHighlightBackground': '#34352d',
    'editorCursor.foreground': '#f3f1df',
    'editor.selectionBackground': '#515248',
    'editor.inactiveSelectionBackground': '#3d3e36',
    'editor.wordHighlightBackground': '#52534a',
    'editor.findMatchBackground': '#ffe79255',
    'editor.findMatchHighlightBackground': '#ffe79233',
    'editorIndentGuide.background1': '#3a3a32',
    'editorIndentGuide.activeBackground1': '#676756',
    'editorWhitespace.foreground': '#42433c',
    'minimap.background': '#282923',
    'minimapSlider.background': '#79797933',
    'minimapSlider.hoverBackground': '#79797955',
    'scrollbarSlider.background': '#79797933',
    'scrollbarSlider.hoverBackground': '#79797955',
  },
  rules: [
    { token: '', foreground: 'e8e8df' },
    { token: 'comment', foreground: '75715e', fontStyle: 'italic' },
    { token: 'string', foreground: 'e6db74' },
    { token: 'number', foreground: 'ae81ff' },
    { token: 'regexp', foreground: 'e6db74' },
    { token: 'keyword', foreground: 'f92672' },
    { token: 'operator', foreground: 'f92672' },
    { token: 'namespace', foreground: 'e8e8df' },
    { token: 'type', foreground: '66d9ef', fontStyle: 'italic' },
    { token: 'struct', foreground: '66d9ef', fontStyle: 'italic' },
    { token: 'class', foreground: 'a6e22e', fontStyle: 'underline' },
    { token: 'interface', foreground: 'a6e22e' },
    { token: 'function', foreground: 'a6e22e' },
    { token: 'variable', foreground: 'e8e8df' },
    { token: 'constant', foreground: 'ae81ff' },
    { token: 'tag', foreground: 'f92672' },
    { token: 'attribute.name', foreground: 'a6e22e' },
    { token: 'attribute.value', foreground: 'e6db74' },
    { token: 'delimiter', foreground: 'e8e8df' },
  ],
};

export const paperTheme: editor.IStandaloneThemeData = {
  base: 'vs',
  inherit: true,
  colors: {
    'editor.background': '#fbf7f1',
    'editor.lineHighlightBackground': '#efe7da',
    'editorCursor.foreground': '#a5552a',
    'editor.selectionBackground': '#d8e4f7',
  },
  rules: [],
};

/** Registers both editor themes; done before every editor is created. */
export function defineEditorThemes(monaco: { editor: { defineTheme(name: string, data: editor.IStandaloneThemeData): void } }): void {
  monaco.editor.defineTheme(EMBER_EDITOR_THEME, emberTheme);
  monaco.editor.defineTheme(PAPER_EDITOR_THEME, paperTheme);
}
