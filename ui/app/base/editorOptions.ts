// The editor component's options as the settings decide them.
import type { editor } from 'monaco-editor';
import { fontStack } from './fonts';
import type { PageSettings } from './settingsModel';
import { isProse } from './languages';

/** fontSize x 1.58 rounded to the nearest whole number, halves upward (integer arithmetic, no float drift). */
export function lineHeightFor(fontSize: number): number {
  return Math.floor((fontSize * 158 + 50) / 100);
}

/**
 * The options for the settings and for the `language` of the document shown. Prose opens no
 * suggestion list while typing (Ctrl+Space still asks for one); code is offered the words of its
 * own document, not those of every other open one.
 */
export function editorOptions(
  settings: PageSettings,
  language = 'plaintext',
): editor.IEditorOptions & editor.IGlobalEditorOptions {
  return {
    automaticLayout: true,
    fontFamily: fontStack(settings.fontFamily),
    fontSize: settings.fontSize,
    fontLigatures: true,
    letterSpacing: 0.1,
    lineHeight: lineHeightFor(settings.fontSize),
    // Every key large-file mode changes is named, so that each comes back for the next small document.
    minimap: {
      enabled: true,
      renderCharacters: false,
      showSlider: 'mouseover',
      showRegionSectionHeaders: true,
      showMarkSectionHeaders: true,
    },
    scrollBeyondLastLine: false,
    scrollbar: {
      alwaysConsumeMouseWheel: false,
      horizontal: settings.wordWrap === 'off' ? 'auto' : 'hidden',
      horizontalScrollbarSize: 8,
      vertical: 'hidden',
    },
    quickSuggestions: !isProse(language),
    tabSize: settings.tabSize,
    wordBasedSuggestions: 'currentDocument',
    wordWrap: settings.wordWrap as editor.IEditorOptions['wordWrap'],
  };
}
