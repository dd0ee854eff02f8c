// The texts under the editor, and a passing message about something just done. The document's
// encoding, line end and indentation are buttons: each opens its list or converts the document.
import { useEffect, useMemo } from 'react';
import '../../styles/formats.css';
import { themeLabel } from '../base/themes';
import { useSystemAppearance } from '../base/systemAppearance';
import { encodingLabel, indentationLabel, useFormat } from '../state/documentFormat';
import { getDocumentModels, loadEditorModule } from '../state/editorBridge';
import { convertLineEnds, showFormatPicker } from '../services/formatActions';
import { FormatPicker, UnencodablePrompt } from './formatPicker';
import { LARGE_FILE_STATUS } from '../base/largeFile';
import { lineEndOf, type LineEnd } from '../state/lineEnds';
import { usePage } from '../state/pageState';
import { activeTab, documentIdentity, uiStore, useUi, type EditorTab } from '../state/store';

/**
 * The line end of each open document's model, found once: a model keeps the kind it was made with
 * for good (a Save As makes the new one from its text, with the same kind).
 */
const modelLineEnds = new Map<string, LineEnd>();
uiStore.subscribe((state, previous) => {
  if (state.tabs === previous.tabs) return;
  const open = new Set(state.tabs.map(documentIdentity));
  for (const identity of modelLineEnds.keys()) if (!open.has(identity)) modelLineEnds.delete(identity);
});

/** The document's line end: its model's pieces are read, not copied, and only up to the first line end. */
function lineEndOfTab(tab: EditorTab): LineEnd {
  const identity = documentIdentity(tab);
  const known = modelLineEnds.get(identity);
  if (known) return known;
  const pieces = getDocumentModels()?.piecesOf(identity);
  // A tab whose text has no model yet: what the model will be made from.
  if (!pieces) return lineEndOf(tab.content ?? '');
  const found = lineEndOf(pieces);
  modelLineEnds.set(identity, found);
  return found;
}

/** The editor's side of the documents' formats comes with the editor. */
function useFormatModels(): void {
  useEffect(() => {
    void loadEditorModule()
      .then(() => import('../editor/formatModels'))
      .then((formats) => formats.installFormatModels())
      .catch(() => {});
  }, []);
}

const EDITORCONFIG_KEYS = [
  'indent_style',
  'indent_size',
  'tab_width',
  'end_of_line',
  'charset',
  'trim_trailing_whitespace',
  'insert_final_newline',
];

export function StatusBar() {
  useFormatModels();
  const tab = useUi(activeTab);
  const tabSize = useUi((state) => state.settings.tabSize);
  const autosave = useUi((state) => state.settings.autosave);
  const theme = useUi((state) => state.settings.theme);
  const appearance = useSystemAppearance();
  const cursor = usePage((state) => state.cursor);
  const large = usePage((state) => state.largeFileShown);
  const message = usePage((state) => state.statusBarMessage);
  const identity = tab ? documentIdentity(tab) : '';
  const path = tab?.path ?? '';
  const encoding = useFormat((state) => (path ? state.encodings[path] : undefined));
  const properties = useFormat((state) => (path ? state.editorconfig[path] : undefined));
  const indentation = useFormat((state) => (identity ? state.indentation[identity] : undefined));
  const modelLineEnd = useFormat((state) => (identity ? state.lineEnds[identity] : undefined));
  // Each change of the tab's record, not each move of the caret.
  const firstLineEnd = useMemo(() => (tab ? lineEndOfTab(tab) : null), [tab]);
  const lineEnd = tab ? (modelLineEnd ?? firstLineEnd) : null;
  const configured = properties ? EDITORCONFIG_KEYS.filter((key) => key in properties) : [];

  return (
    // Reached by F6 as the window's last part, hence focusable from script only. Each text is a
    // group of its own: WebKit gives a status region no text of its own, only its children's.
    <div className="status-bar" role="status" aria-label="Status bar" tabIndex={-1}>
      <span role="group" className="status-document">
        {tab ? tab.path || tab.name : 'No active file'}
      </span>
      {message !== null && (
        <span role="group" className="status-message">
          {message}
        </span>
      )}
      {large && (
        <span role="group" className="status-large-file">
          {LARGE_FILE_STATUS}
        </span>
      )}
      <span role="group" className="status-position">{`Ln ${cursor.line}, Col ${cursor.column}`}</span>
      <span role="group" className="status-language">
        {tab ? tab.language : 'plaintext'}
      </span>
      {tab ? (
        <button
          type="button"
          className="status-item status-indent"
          title="Change the indentation of this document"
          onClick={() => showFormatPicker('indentation')}
        >
          {indentationLabel(indentation ?? { insertSpaces: true, tabSize, indentSize: tabSize })}
        </button>
      ) : (
        <span role="group" className="status-indent">{`Spaces: ${tabSize}`}</span>
      )}
      {tab && (
        <button
          type="button"
          className="status-item status-encoding"
          title="Reopen or save this document with another encoding"
          onClick={() => showFormatPicker('encoding')}
        >
          {encodingLabel(encoding?.encoding ?? 'UTF-8', encoding?.bom ?? false)}
        </button>
      )}
      {lineEnd !== null && (
        <button
          type="button"
          className="status-item status-line-end"
          title={
            lineEnd === 'CRLF'
              ? 'Lines end in CR LF: click to convert them to LF'
              : 'Lines end in LF: click to convert them to CR LF'
          }
          onClick={() => convertLineEnds(lineEnd === 'CRLF' ? 'LF' : 'CRLF')}
        >
          {lineEnd}
        </button>
      )}
      {configured.length > 0 && (
        <span
          role="group"
          className="status-editorconfig"
          title={`Set by .editorconfig: ${configured.map((key) => `${key} = ${properties![key]}`).join(', ')}`}
        >
          .editorconfig
        </span>
      )}
      <span role="group" className="status-save-mode">
        {autosave ? 'Autosave on' : 'Manual save'}
      </span>
      <span role="group" className="status-theme">
        {themeLabel(theme, appearance)}
      </span>
      <FormatPicker />
      <UnencodablePrompt />
    </div>
  );
}
