// The colour schemes: the page class, the editor theme and the status-bar label of each, and the
// editor themes' definitions. "system" is Ember or Paper as the desktop prefers dark or light, and
// every scheme turns to its high-contrast form while the desktop asks for more contrast.
import type { editor } from 'monaco-editor';
import { systemAppearance, type SystemAppearance } from './systemAppearance';

export const EMBER_EDITOR_THEME = 'vellix-ember';
export const PAPER_EDITOR_THEME = 'vellix-paper';
// The editor component's own high-contrast themes.
export const CONTRAST_DARK_EDITOR_THEME = 'hc-black';
export const CONTRAST_LIGHT_EDITOR_THEME = 'hc-light';

export const SYSTEM_THEME = 'system';

/** Whether a scheme is drawn light: Paper, and System while the desktop prefers light. */
function isLight(theme: string, appearance: SystemAppearance): boolean {
  return theme === 'paper' || (theme === SYSTEM_THEME && !appearance.dark);
}

/** The page's classes for a scheme: the scheme drawn, "theme-system" for System, "theme-contrast" for more contrast. */
export function pageThemeClass(theme: string, appearance: SystemAppearance = systemAppearance()): string {
  if (theme !== SYSTEM_THEME && !appearance.highContrast) return `theme-${theme}`;
  const classes = [
    isLight(theme, appearance) ? 'theme-paper' : theme === SYSTEM_THEME ? 'theme-ember' : `theme-${theme}`,
  ];
  if (theme === SYSTEM_THEME) classes.push('theme-system');
  if (appearance.highContrast) classes.push('theme-contrast');
  return classes.join(' ');
}

export function editorThemeName(theme: string, appearance: SystemAppearance = systemAppearance()): string {
  const light = isLight(theme, appearance);
  if (appearance.highContrast) return light ? CONTRAST_LIGHT_EDITOR_THEME : CONTRAST_DARK_EDITOR_THEME;
  return light ? PAPER_EDITOR_THEME : EMBER_EDITOR_THEME;
}

export function themeLabel(theme: string, appearance: SystemAppearance = systemAppearance()): string {
  let label = '';
  if (theme === 'ember') label = 'Ember Dark';
  else if (theme === 'paper') label = 'Paper Light';
  else if (theme === SYSTEM_THEME) label = appearance.dark ? 'System Dark' : 'System Light';
  if (label && appearance.highContrast) label += ', High Contrast';
  return label;
}

// Every text colour below, the default one included, reads at 4.5:1 or more on the editor's
// background and on the current line's (tests/unit/themeContrast.test.ts checks each rule). Code
// the language service marks unnecessary is underlined instead of faded: faded text would not.
export const emberTheme: editor.IStandaloneThemeData = {
  base: 'vs-dark',
  inherit: false,
  colors: {
    'editor.background': '#282923',
    'editor.foreground': '#e8e8df',
    'editorLineNumber.foreground': '#9e9e98',
    'editorLineNumber.dimmedForeground': '#9e9e98',
    'editorLineNumber.activeForeground': '#c9c9c1',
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
    'editorUnnecessaryCode.opacity': '#000000ff',
    'editorUnnecessaryCode.border': '#a19e92aa',
    'minimap.background': '#282923',
    'minimapSlider.background': '#79797933',
    'minimapSlider.hoverBackground': '#79797955',
    'scrollbarSlider.background': '#79797933',
    'scrollbarSlider.hoverBackground': '#79797955',
  },
  rules: [
    { token: '', foreground: 'e8e8df' },
    { token: 'comment', foreground: 'a19e92', fontStyle: 'italic' },
    { token: 'string', foreground: 'e6db74' },
    { token: 'number', foreground: 'b287ff' },
    { token: 'regexp', foreground: 'e6db74' },
    { token: 'keyword', foreground: 'fb6ea1' },
    { token: 'operator', foreground: 'fb6ea1' },
    { token: 'namespace', foreground: 'e8e8df' },
    { token: 'type', foreground: '66d9ef', fontStyle: 'italic' },
    { token: 'struct', foreground: '66d9ef', fontStyle: 'italic' },
    { token: 'class', foreground: 'a6e22e', fontStyle: 'underline' },
    { token: 'interface', foreground: 'a6e22e' },
    { token: 'function', foreground: 'a6e22e' },
    { token: 'variable', foreground: 'e8e8df' },
    { token: 'constant', foreground: 'b287ff' },
    { token: 'tag', foreground: 'fb6ea1' },
    { token: 'attribute.name', foreground: 'a6e22e' },
    { token: 'attribute.value', foreground: 'e6db74' },
    { token: 'delimiter', foreground: 'e8e8df' },
    { token: 'emphasis', fontStyle: 'italic' },
    { token: 'strong', fontStyle: 'bold' },
  ],
};

export const paperTheme: editor.IStandaloneThemeData = {
  base: 'vs',
  // Its own rules only, so that each colour it shows is one of those checked.
  inherit: false,
  colors: {
    'editor.background': '#fbf7f1',
    'editor.foreground': '#1d2731',
    'editorLineNumber.foreground': '#5c6871',
    'editorLineNumber.dimmedForeground': '#5c6871',
    'editorLineNumber.activeForeground': '#1d2731',
    'editor.lineHighlightBackground': '#efe7da',
    'editorCursor.foreground': '#a5552a',
    'editor.selectionBackground': '#d8e4f7',
    'editorUnnecessaryCode.opacity': '#000000ff',
    'editorUnnecessaryCode.border': '#5c687199',
  },
  rules: [
    { token: '', foreground: '1d2731' },
    { token: 'comment', foreground: '007800', fontStyle: 'italic' },
    { token: 'string', foreground: 'a31515' },
    { token: 'number', foreground: '08764d' },
    { token: 'regexp', foreground: '811f3f' },
    { token: 'keyword', foreground: '0000ff' },
    { token: 'operator', foreground: '383838' },
    { token: 'namespace', foreground: '1d2731' },
    { token: 'type', foreground: '007373' },
    { token: 'struct', foreground: '007373' },
    { token: 'class', foreground: '007373' },
    { token: 'interface', foreground: '007373' },
    { token: 'function', foreground: '795e26' },
    { token: 'variable', foreground: '001080' },
    { token: 'constant', foreground: '08764d' },
    { token: 'tag', foreground: '800000' },
    { token: 'attribute.name', foreground: 'd00000' },
    { token: 'attribute.value', foreground: '0451a5' },
    { token: 'delimiter', foreground: '383838' },
    { token: 'emphasis', fontStyle: 'italic' },
    { token: 'strong', fontStyle: 'bold' },
  ],
};

/** Registers both editor themes; done before every editor is created. */
export function defineEditorThemes(monaco: {
  editor: { defineTheme(name: string, data: editor.IStandaloneThemeData): void };
}): void {
  monaco.editor.defineTheme(EMBER_EDITOR_THEME, emberTheme);
  monaco.editor.defineTheme(PAPER_EDITOR_THEME, paperTheme);
}
