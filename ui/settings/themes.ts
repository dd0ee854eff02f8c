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
  const classes = [isLight(theme, appearance) ? 'theme-paper' : theme === SYSTEM_THEME ? 'theme-ember' : `theme-${theme}`];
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
