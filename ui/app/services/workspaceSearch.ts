// Find in files, the search itself: it follows the query 150 ms after it settles, and keeps the
// status the panel shows (searching, answered).
import type { StoreApi } from 'zustand/vanilla';
import {
  findInFiles,
  findInFilesCancel,
  findInFilesResults,
  type FindRequest,
  type FoundFile,
  type FoundPart,
} from '../base/hostClient';
import {
  uiStore,
  type FindOptions,
  type FindState,
  type FindStore,
  type SearchResult,
  type SearchStatusActions,
  type SearchStatusState,
  type UiStore,
} from '../state/store';

export const SEARCH_DELAY_MS = 150;

const NO_RESULTS: SearchResult[] = [];

export interface WorkspaceSearchDeps {
  store: StoreApi<UiStore>;
  search: (query: string, rootPath: string) => Promise<SearchResult[]>;
}

// The query the results shown were found with: the field may hold newer text while its own search
// is still on the way, and a result opens at a match of what found it.
let shownResultsQuery = '';

/** The query the results shown were found with. */
export const resultsQuery = () => shownResultsQuery;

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
    if (query !== state.workspaceQuery || state.workspaceResults.length > 0)
      state.setWorkspaceSearch(query, NO_RESULTS);
  }

  /** Runs on every change of the (deferred) query or of the workspace root. */
  function queryChanged(query: string, root: string | null): void {
    const echo = written;
    written = null;
    // Our own trim of the field: the search for that text stands, whether still waiting or answered.
    if (echo && echo.query === query && echo.root === root && current?.trimmed === query && current.root === root)
      return;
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
          if (mine !== generation || state.workspace.rootPath !== root || state.workspaceQuery.trim() !== trimmed)
            return;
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
export const searchStatus: StoreApi<SearchStatusState & SearchStatusActions> = uiStore;

export const statusKey = (query: string, root: string | null) => `${root}\n${query}`;

/** The host's search, with the status the panel shows; the composition root builds the search on it. */
export function trackedSearch(query: string, rootPath: string): Promise<SearchResult[]> {
  searchStatus.getState().searchStarted();
  // Find in files with its options: the files show as they are found; the list the runner gets is empty.
  const answer = finder.search(query, rootPath).then(() => NO_RESULTS);
  // After the answer's own handlers, so that the results are in before "no results" could show.
  const settle = () => setTimeout(() => searchStatus.getState().searchEnded(statusKey(query, rootPath)), 0);
  answer.then(settle, settle);
  return answer;
}

export type WorkspaceSearch = ReturnType<typeof createWorkspaceSearch>;

// ---------------------------------------------------------------------------------------------
// Find in files with its options, grouped by file: the host searches in the background and the
// page takes what it found in parts, so that the first files show while the rest are searched.

/** The host stops at this many matches, and says when there are more. */
export const FIND_MATCH_LIMIT = 10000;

export type { FindOptions, FindState } from '../state/store';

/** The find panel's slice of the one store, with its named changes. */
export const findState: StoreApi<FindStore> = uiStore;

export interface FindHost {
  start(rootPath: string, request: FindRequest): Promise<{ search: string }>;
  results(search: string): Promise<FoundPart>;
  cancel(search: string): Promise<unknown>;
}

const findKey = (query: string, root: string | null, options: FindOptions) =>
  JSON.stringify([
    root,
    query,
    options.matchCase,
    options.wholeWord,
    options.regex,
    options.searchIgnored,
    options.include,
    options.exclude,
    options.replacement,
  ]);

export function requestOf(query: string, options: FindOptions): FindRequest {
  const request: FindRequest = {
    query,
    matchCase: options.matchCase,
    wholeWord: options.wholeWord,
    regex: options.regex,
    include: options.include,
    exclude: options.exclude,
    searchIgnored: options.searchIgnored,
  };
  if (options.replacement !== null) request.replacement = options.replacement;
  return request;
}

export const optionsOf = (state: FindState): FindOptions => ({
  matchCase: state.matchCase,
  wholeWord: state.wholeWord,
  regex: state.regex,
  searchIgnored: state.searchIgnored,
  include: state.include,
  exclude: state.exclude,
  replacement: state.replacement,
});

/** A search ended by a newer one, or cancelled: nothing of it is shown any more. */
export const FIND_SUPERSEDED = 'search superseded by a newer search';

export function createFindInFiles(host: FindHost, store = findState) {
  let generation = 0;
  let running: string | null = null;

  /** Ends the search under way, if any; what it found so far stays shown. */
  function cancel(): void {
    generation += 1;
    if (running !== null) void host.cancel(running).catch(() => {});
    running = null;
    if (store.getState().find.running) store.getState().updateFind({ running: false });
  }

  /** Ends the search and empties the results. */
  function clear(): void {
    cancel();
    store.getState().updateFind({ files: [], matches: 0, fileCount: 0, more: false, error: null, answered: null });
  }

  /**
   * Searches `root` for `query` with the options set now, showing the files as their parts come;
   * ends once the answer is whole, and fails when a newer search or a cancel ended it.
   */
  async function search(query: string, root: string): Promise<void> {
    cancel();
    const mine = generation;
    const options = optionsOf(store.getState().find);
    const key = findKey(query, root, options);
    store.getState().updateFind({ running: true });
    let search: string;
    try {
      ({ search } = await host.start(root, requestOf(query, options)));
    } catch (error) {
      if (mine === generation) {
        store.getState().updateFind({
          running: false,
          error: String(error),
          files: [],
          matches: 0,
          fileCount: 0,
          more: false,
          answered: null,
        });
      }
      throw error;
    }
    if (mine !== generation) {
      void host.cancel(search).catch(() => {});
      throw FIND_SUPERSEDED;
    }
    running = search;
    let first = true;
    for (;;) {
      let part: FoundPart;
      try {
        part = await host.results(search);
      } catch (error) {
        if (mine === generation) {
          running = null;
          store.getState().updateFind({ running: false });
        }
        throw error;
      }
      if (mine !== generation) throw FIND_SUPERSEDED;
      // The earlier answer stays until the new one has something to show, so the list does not flicker.
      const files = first
        ? part.files
        : part.files.length > 0
          ? store.getState().find.files.concat(part.files)
          : store.getState().find.files;
      if (first && (part.files.length > 0 || part.done)) first = false;
      store.getState().updateFind({
        ...(first ? {} : { files, matches: part.matches, fileCount: part.fileCount, more: part.more }),
        error: null,
        ...(part.done ? { running: false, answered: key } : {}),
      });
      if (part.done) {
        running = null;
        return;
      }
      // Let the page paint and take input between parts.
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  }

  return { search, cancel, clear };
}

/** The page's one find in files, on the host. */
export const finder = createFindInFiles({
  start: (rootPath, request) => findInFiles(rootPath, request),
  results: (search) => findInFilesResults(search),
  cancel: (search) => findInFilesCancel(search),
});

export type FindInFiles = ReturnType<typeof createFindInFiles>;
