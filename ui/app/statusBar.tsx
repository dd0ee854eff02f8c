// The texts under the editor, and a passing message about something just done.
import { useMemo } from 'react';
import { themeLabel } from '../settings/themes';
import { useSystemAppearance } from '../settings/systemAppearance';
import { getDocumentModels } from './editorBridge';
import { LARGE_FILE_STATUS } from './largeFile';
import { lineEndOf, type LineEnd } from './lineEnds';
import { usePage } from './pageState';
import { activeTab, documentIdentity, uiStore, useUi, type EditorTab } from './store';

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

export function StatusBar() {
  const tab = useUi(activeTab);
  const tabSize = useUi((state) => state.settings.tabSize);
  const autosave = useUi((state) => state.settings.autosave);
  const theme = useUi((state) => state.settings.theme);
  const appearance = useSystemAppearance();
  const cursor = usePage((state) => state.cursor);
  const large = usePage((state) => state.largeFileShown);
  const message = usePage((state) => state.statusBarMessage);
  // Each change of the tab's record, not each move of the caret.
  const lineEnd = useMemo(() => (tab ? lineEndOfTab(tab) : null), [tab]);

  return (
    // Reached by F6 as the window's last part, hence focusable from script only. Each text is a
    // group of its own: WebKit gives a status region no text of its own, only its children's.
    <div className="status-bar" role="status" aria-label="Status bar" tabIndex={-1}>
      <span role="group" className="status-document">{tab ? tab.path || tab.name : 'No active file'}</span>
      {message !== null && (
        <span role="group" className="status-message">
          {message}
        </span>
      )}
      {large && <span role="group" className="status-large-file">{LARGE_FILE_STATUS}</span>}
      <span role="group" className="status-position">{`Ln ${cursor.line}, Col ${cursor.column}`}</span>
      <span role="group" className="status-language">{tab ? tab.language : 'plaintext'}</span>
      <span role="group" className="status-indent">{`Spaces: ${tabSize}`}</span>
      {lineEnd !== null && (
        <span role="group" className="status-line-end" title={lineEnd === 'CRLF' ? 'Lines end in CR LF' : 'Lines end in LF'}>
          {lineEnd}
        </span>
      )}
      <span role="group" className="status-save-mode">{autosave ? 'Autosave on' : 'Manual save'}</span>
      <span role="group" className="status-theme">{themeLabel(theme, appearance)}</span>
    </div>
  );
}
