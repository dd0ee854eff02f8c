// Find in files: the search that follows the query 150 ms after it settles,
// and the sidebar panel that shows its field and hits.
import { useDeferredValue, useEffect, useRef } from 'react';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { documents } from './documents';
import { searchInWorkspace } from './hostClient';
import { relativeToRoot } from './languages';
import { lastSegment, uiStore, useUi, type SearchResult, type UiStore } from './store';
import { treeUiStore, useTreeUi } from './treeActions';

export const SEARCH_DELAY_MS = 150;

const NO_RESULTS: SearchResult[] = [];

export interface WorkspaceSearchDeps {
  store: StoreApi<UiStore>;
  search: (query: string, rootPath: string) => Promise<SearchResult[]>;
}

export function createWorkspaceSearch(deps: WorkspaceSearchDeps) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  // Each query change starts a new generation; answers of older ones are dropped.
  let generation = 0;
  // The trimmed query this runner just wrote back into the field; seeing it
  // come back as a change must not search a second time.
  let written: { query: string; root: string } | null = null;

  function cancel(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    generation += 1;
  }

  function clear(): void {
    const state = deps.store.getState();
    if (state.workspaceQuery !== '' || state.workspaceResults.length > 0) state.setWorkspaceSearch('', NO_RESULTS);
  }

  /** Runs on every change of the (deferred) query or of the workspace root. */
  function queryChanged(query: string, root: string | null): void {
    cancel();
    const echo = written;
    written = null;
    if (echo && echo.query === query && echo.root === root) return;
    if (root === null) {
      clear();
      return;
    }
    const trimmed = query.trim();
    if (trimmed === '') {
      clear();
      return;
    }
    const mine = generation;
    timer = setTimeout(() => {
      timer = null;
      deps.search(trimmed, root).then(
        (results) => {
          const state = deps.store.getState();
          if (mine !== generation || state.workspace.rootPath !== root || state.workspaceQuery.trim() !== trimmed) return;
          if (state.workspaceQuery !== trimmed) written = { query: trimmed, root };
          state.setWorkspaceSearch(trimmed, results);
        },
        // A failed search shows nothing and keeps the results as they were.
        () => {},
      );
    }, SEARCH_DELAY_MS);
  }

  return { queryChanged, cancel };
}

/** The host stops a search at this many hits. */
export const SEARCH_RESULT_LIMIT = 200;

// Whether the host is searching, and for which query it answered last, for
// the panel to tell "searching" and "no results" from an empty field.
const searchStatus = createStore<{ running: number; answered: string | null }>()(() => ({ running: 0, answered: null }));

const statusKey = (query: string, root: string | null) => `${root}\n${query}`;

function trackedSearch(query: string, rootPath: string): Promise<SearchResult[]> {
  searchStatus.setState((status) => ({ running: status.running + 1 }));
  const answer = searchInWorkspace(query, rootPath);
  // After the answer's own handlers, so that the results are in before "no results" could show.
  const settle = () =>
    setTimeout(() => searchStatus.setState((status) => ({ running: status.running - 1, answered: statusKey(query, rootPath) })), 0);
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
  const searching = useStore(searchStatus, (status) => status.running > 0);
  const answered = useStore(searchStatus, (status) => status.answered === statusKey(trimmed, root));
  const input = useRef<HTMLInputElement>(null);
  const shown = mode === 'search' || query !== '' || results.length > 0;

  useEffect(() => {
    if (!shown || focusRequest === answeredFocusRequest) return;
    answeredFocusRequest = focusRequest;
    input.current?.focus();
  }, [shown, focusRequest]);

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
              onClick={() => void documents.openFile(result.filePath)}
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
