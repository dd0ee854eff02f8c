// Find in files: the search that follows the query 150 ms after it settles,
// and the sidebar panel that shows its field and hits.
import { useDeferredValue, useEffect, useRef } from 'react';
import type { StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { documents } from './services';
import { searchInWorkspace } from './hostClient';
import { relativeToRoot } from './languages';
import { lastSegment, uiStore, useUi, type SearchResult, type SearchStatusState, type UiStore } from './store';
import { treeUiStore, useTreeUi } from './treeActions';

export const SEARCH_DELAY_MS = 150;

const NO_RESULTS: SearchResult[] = [];

export interface WorkspaceSearchDeps {
  store: StoreApi<UiStore>;
  search: (query: string, rootPath: string) => Promise<SearchResult[]>;
}

// The query the results shown were found with: the field may hold newer text while its own search
// is still on the way, and a result opens at a match of what found it.
let shownResultsQuery = '';

export function createWorkspaceSearch(deps: WorkspaceSearchDeps) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  // Each query change starts a new generation; answers of older ones are dropped.
  let generation = 0;
  // The trimmed query and root of the search last decided on: waiting, running or answered.
  let current: { trimmed: string; root: string } | null = null;
  // The trimmed query this runner just wrote back into the field; seeing it
  // come back as a change must not search a second time.
  let written: { query: string; root: string } | null = null;
  // While the user types in the field its text stays exactly as typed.
  let editing = false;

  function cancel(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    generation += 1;
    current = null;
  }

  /**
   * Empties the results, and the field too unless it is being typed in; the
   * field is only touched while it still holds `decidedOn`, so text typed
   * after that decision is never dropped.
   */
  function clear(decidedOn: string, keepWhileEditing: boolean): void {
    const state = deps.store.getState();
    const emptyField = state.workspaceQuery === decidedOn && !(keepWhileEditing && editing);
    const query = emptyField ? '' : state.workspaceQuery;
    if (query !== state.workspaceQuery || state.workspaceResults.length > 0) state.setWorkspaceSearch(query, NO_RESULTS);
  }

  /** Runs on every change of the (deferred) query or of the workspace root. */
  function queryChanged(query: string, root: string | null): void {
    const echo = written;
    written = null;
    // Our own trim of the field: the search for that text stands, whether still waiting or answered.
    if (echo && echo.query === query && echo.root === root && current?.trimmed === query && current.root === root) return;
    cancel();
    if (root === null) {
      clear(query, false);
      return;
    }
    const trimmed = query.trim();
    if (trimmed === '') {
      clear(query, true);
      return;
    }
    const mine = generation;
    current = { trimmed, root };
    timer = setTimeout(() => {
      timer = null;
      deps.search(trimmed, root).then(
        (results) => {
          const state = deps.store.getState();
          if (mine !== generation || state.workspace.rootPath !== root || state.workspaceQuery.trim() !== trimmed) return;
          // The trimmed text replaces the field only when it still holds what was searched
          // and nobody is typing in it; otherwise the field keeps its text.
          const writeBack = state.workspaceQuery === query && !editing;
          if (writeBack && query !== trimmed) written = { query: trimmed, root };
          shownResultsQuery = trimmed;
          state.setWorkspaceSearch(writeBack ? trimmed : state.workspaceQuery, results);
        },
        // A failed search shows nothing and keeps the results as they were.
        () => {},
      );
    }, SEARCH_DELAY_MS);
  }

  /** The field took the focus: from now on its text stays as typed. */
  function fieldFocused(): void {
    editing = true;
  }

  /** The field lost the focus: it now shows its text without surrounding blanks. */
  function fieldLeft(): void {
    editing = false;
    const state = deps.store.getState();
    const trimmed = state.workspaceQuery.trim();
    if (trimmed === state.workspaceQuery) return;
    const root = state.workspace.rootPath;
    if (trimmed !== '' && root !== null) written = { query: trimmed, root };
    state.setWorkspaceQuery(trimmed);
  }

  return { queryChanged, cancel, fieldFocused, fieldLeft };
}

/** The host stops a search at this many hits. */
export const SEARCH_RESULT_LIMIT = 200;

// Whether the host is searching, and for which query it answered last, for
// the panel to tell "searching" and "no results" from an empty field.
const searchStatus: StoreApi<SearchStatusState> = uiStore;

const statusKey = (query: string, root: string | null) => `${root}\n${query}`;

function trackedSearch(query: string, rootPath: string): Promise<SearchResult[]> {
  searchStatus.setState((status) => ({ searchRunning: status.searchRunning + 1 }));
  const answer = searchInWorkspace(query, rootPath);
  // After the answer's own handlers, so that the results are in before "no results" could show.
  const settle = () =>
    setTimeout(() => searchStatus.setState((status) => ({ searchRunning: status.searchRunning - 1, searchAnswered: statusKey(query, rootPath) })), 0);
  answer.then(settle, settle);
  return answer;
}

export const workspaceSearch = createWorkspaceSearch({ store: uiStore, search: trackedSearch });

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
              onClick={() => void documents.openFile(result.filePath, { reveal: { line: result.line, query: shownResultsQuery } })}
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
