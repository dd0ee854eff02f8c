// Printing: the active document becomes a small self-contained HTML page
// that opens the print dialog once loaded; the host writes it to the
// temporary folder and opens it with the default application.
import { documents } from './services';
import { errorText, openPrintPreview } from '../base/hostClient';
import { clearBanner, showBanner, showStatusMessage } from '../state/pageState';
import { activeTab, getUiState, type EditorTab } from '../state/store';

/** Escapes the five HTML-significant characters, "&" first so nothing is escaped twice. */
export function escapeHtml(text: string): string {
  return text
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;')
    .replaceAll("'", '&#39;');
}

const PRINT_STYLE_RULES = [
  ':root { color: #1b1f24; font-family: -apple-system, BlinkMacSystemFont, "Helvetica Neue", sans-serif; }',
  'body { margin: 32px; }',
  'header { margin-bottom: 20px; padding-bottom: 12px; border-bottom: 1px solid #d8dde5; }',
  'h1 { margin: 0 0 6px; font-size: 18px; }',
  'p { margin: 0; color: #5f6b7a; font-size: 11px; word-break: break-all; }',
  'pre { margin: 0; white-space: pre-wrap; overflow-wrap: anywhere; font: 11px/1.48 "SF Mono", Menlo, Monaco, Consolas, monospace; }',
];

/** The printable page for a document: heading, path line, the text, and a print on load. */
export function buildPrintDocument(name: string, path: string, text: string): string {
  const title = escapeHtml(name);
  // The HTML parser drops one line break right after <pre>; a text that
  // starts with one gets an extra so that its first empty line survives.
  const lead = /^[\r\n]/.test(text) ? '\n' : '';
  return [
    '<!doctype html>',
    '<html>',
    '  <head>',
    '    <meta charset="utf-8">',
    `    <title>${title}</title>`,
    '    <style>',
    ...PRINT_STYLE_RULES.map((rule) => `      ${rule}`),
    '    </style>',
    '  </head>',
    '  <body>',
    '    <header>',
    `      <h1>${title}</h1>`,
    `      <p>${path ? escapeHtml(path) : 'Untitled'}</p>`,
    '    </header>',
    `    <pre>${lead}${escapeHtml(text)}</pre>`,
    '    <script>',
    '      window.addEventListener("load", () => {',
    '        setTimeout(() => window.print(), 250);',
    '      });',
    '    </script>',
    '  </body>',
    '</html>',
    '',
  ].join('\n');
}

export interface PrintDeps {
  activeTab: () => EditorTab | null;
  currentEditorText: () => string;
  openPrintPreview: (name: string, html: string) => Promise<unknown>;
  showBanner: (message: string) => void;
  clearBanner: () => void;
  /** A passing word that it worked, in the status bar. */
  showStatusMessage: (message: string) => void;
}

const pageDeps: PrintDeps = {
  activeTab: () => activeTab(getUiState()),
  currentEditorText: () => documents.currentEditorText(),
  openPrintPreview,
  showBanner,
  clearBanner,
  showStatusMessage,
};

/** Hands the active document, as the editor holds it now, to the host's print preview. */
export async function printActiveTab(deps: PrintDeps = pageDeps): Promise<void> {
  const tab = deps.activeTab();
  if (!tab) {
    deps.showBanner('Open a file before printing.');
    return;
  }
  const html = buildPrintDocument(tab.name, tab.path, deps.currentEditorText());
  let written: unknown;
  try {
    written = await deps.openPrintPreview(tab.name, html);
  } catch (error) {
    deps.showBanner(`Could not prepare print preview: ${errorText(error)}`);
    return;
  }
  deps.clearBanner();
  // The preview opens in another program, which may take a while to show, or never show: the user
  // hears that the file was written, and where it is.
  deps.showStatusMessage(
    typeof written === 'string' && written !== '' ? `Print preview written to ${written}` : 'Print preview written',
  );
}
