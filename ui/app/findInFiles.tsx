// Find in files: the sidebar panel that shows the search's field and hits.
import { useDeferredValue, useEffect, useRef } from 'react';
import { useStore } from 'zustand';
import { documents, workspaceSearch } from './services';
import { relativeToRoot } from './languages';
import { lastSegment, useUi } from './store';
import { treeUiStore, useTreeUi } from './treeActions';
import { resultsQuery, searchStatus, SEARCH_RESULT_LIMIT, statusKey } from './workspaceSearch';

/** Keeps the search running while the page is up, whether or not the panel is shown. */
export function useWorkspaceSearch(): void {
  const query = useUi((state) => state.workspaceQuery);
  const root = useUi((state) => state.workspace.rootPath);
  const deferredQuery = useDeferredValue(query);
  useEffect(() => workspaceSearch.queryChanged(deferredQuery, root), [deferredQuery, root]);
  useEffect(() => () => workspaceSearch.cancel(), []);
}

// The last focus request the field has answered, kept across mounts so that a
// panel shown again later does not take the focus on its own.
let answeredFocusRequest = treeUiStore.getState().searchFocusRequest;

export function FindInFilesPanel() {
  const mode = useUi((state) => state.sidebarMode);
  const query = useUi((state) => state.workspaceQuery);
  const results = useUi((state) => state.workspaceResults);
  const setWorkspaceQuery = useUi((state) => state.setWorkspaceQuery);
  const focusRequest = useTreeUi((state) => state.searchFocusRequest);
  const root = useUi((state) => state.workspace.rootPath);
  const trimmed = query.trim();
  const searching = useStore(searchStatus, (status) => status.searchRunning > 0);
  const answered = useStore(searchStatus, (status) => status.searchAnswered === statusKey(trimmed, root));
  const input = useRef<HTMLInputElement>(null);
  const shown = mode === 'search' || query !== '' || results.length > 0;

  useEffect(() => {
    if (!shown || focusRequest === answeredFocusRequest) return;
    answeredFocusRequest = focusRequest;
    input.current?.focus();
  }, [shown, focusRequest]);

  // A field hidden while it has the focus gets no blur event, yet it is no longer typed in.
  useEffect(() => (shown ? workspaceSearch.fieldLeft : undefined), [shown]);

  if (!shown) return null;
  return (
    <section className="workspace-search-panel">
      <p className="section-label">Find in Files</p>
      <input
        ref={input}
        className="workspace-search-input"
        placeholder="Search workspace"
        spellCheck={false}
        value={query}
        onChange={(event) => setWorkspaceQuery(event.target.value)}
        onFocus={workspaceSearch.fieldFocused}
        onBlur={workspaceSearch.fieldLeft}
      />
      {searching && (
        <p className="empty-copy search-status" role="status">
          Searching…
        </p>
      )}
      {results.length > 0 ? (
        <div className="search-results">
          {results.map((result, index) => (
            <button
              key={index}
              type="button"
              className="search-result"
              title={result.filePath}
              onClick={() => void documents.openFile(result.filePath, { reveal: { line: result.line, query: resultsQuery() } })}
            >
              <strong>{lastSegment(result.filePath)}</strong>
              <span className="result-path">{relativeToRoot(result.filePath, root)}</span>
              <span className="result-details">{`${result.line}:${result.column} ${result.preview}`}</span>
            </button>
          ))}
          {results.length >= SEARCH_RESULT_LIMIT && (
            <p className="empty-copy search-limit">{`First ${SEARCH_RESULT_LIMIT} results; refine the query`}</p>
          )}
        </div>
      ) : trimmed === '' ? (
        <p className="empty-copy">Type a query to search the current workspace.</p>
      ) : answered ? (
        <p className="empty-copy">No results</p>
      ) : null}
    </section>
  );
}
