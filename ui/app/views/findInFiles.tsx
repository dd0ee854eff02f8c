// Find in files: the sidebar panel with the query, its options, the replace field and the matches
// grouped by file.
import {
  useDeferredValue,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { useStore } from 'zustand';
import { getDocumentModels } from '../state/editorBridge';
import {
  replaceInFiles,
  replaceInText,
  undoReplaceInFiles,
  type FoundFile,
  type FoundLine,
  type ReplaceTarget,
} from '../base/hostClient';
import { documents, workspaceSearch } from '../services/services';
import { uiStore, useUi } from '../state/store';
import { treeUiStore, useTreeUi } from '../services/treeActions';
import { FIND_MATCH_LIMIT, finder, findState, optionsOf, requestOf } from '../services/workspaceSearch';

/** Keeps the search following the query, the workspace and the options while the page is up. */
export function useWorkspaceSearch(): void {
  const query = useUi((state) => state.workspaceQuery);
  const root = useUi((state) => state.workspace.rootPath);
  const deferredQuery = useDeferredValue(query);
  const options = useStore(findState, (state) => JSON.stringify(optionsOf(state.find)));
  useEffect(() => {
    if (root === null || deferredQuery.trim() === '') finder.clear();
    workspaceSearch.queryChanged(deferredQuery, root);
  }, [deferredQuery, root, options]);
  useEffect(() => () => workspaceSearch.cancel(), []);
}

/** Searches again at once with what is typed and set, after a replacement. */
function searchAgain(): void {
  const ui = uiStore.getState();
  const query = ui.workspaceQuery.trim();
  if (ui.workspace.rootPath !== null && query !== '') void finder.search(query, ui.workspace.rootPath).catch(() => {});
}

// The last focus request the field has answered, kept across mounts so that a
// panel shown again later does not take the focus on its own.
let answeredFocusRequest = treeUiStore.getState().searchFocusRequest;

/** One match of the list, in the order shown. */
interface MatchRow {
  file: FoundFile;
  line: FoundLine;
  index: number;
}

function rowsOf(files: readonly FoundFile[]): MatchRow[] {
  const rows: MatchRow[] = [];
  for (const file of files)
    for (const line of file.lines)
      for (let index = 0; index < line.matches.length; index += 1) rows.push({ file, line, index });
  return rows;
}

/** The line's text with its matches marked, and with each replacement beside its match when there is one. */
function markedText(line: FoundLine, only: number | null): ReactNode[] {
  const parts: ReactNode[] = [];
  let at = 0;
  line.matches.forEach(([start, end], index) => {
    const from = Math.max(0, start - line.offset);
    const to = Math.max(from, Math.min(line.text.length, end - line.offset));
    if (from > line.text.length) return;
    if (from > at) parts.push(line.text.slice(at, from));
    const mine = only === null || only === index;
    const replacement = line.replacements?.[index];
    if (replacement !== undefined && mine) {
      parts.push(
        <del key={`d${index}`} className="find-old">
          {line.text.slice(from, to)}
        </del>,
      );
      parts.push(
        <ins key={`i${index}`} className="find-new">
          {replacement}
        </ins>,
      );
    } else {
      parts.push(
        <mark key={`m${index}`} className={mine ? 'find-match' : 'find-match find-other'}>
          {line.text.slice(from, to)}
        </mark>,
      );
    }
    at = to;
  });
  if (at < line.text.length) parts.push(line.text.slice(at));
  return parts;
}

/** The text with the edits made, each [line, startColumn, endColumn, newText] in UTF-16 units. */
export function applyEdits(text: string, edits: ReadonlyArray<readonly [number, number, number, string]>): string {
  const lineStarts = [0];
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) lineStarts.push(at + 1);
  let out = text;
  for (const [line, start, end, replacement] of [...edits].sort((a, b) => b[0] - a[0] || b[1] - a[1])) {
    const base = lineStarts[line - 1];
    if (base === undefined) continue;
    out = out.slice(0, base + start) + replacement + out.slice(base + end);
  }
  return out;
}

interface ReplaceNotice {
  text: string;
  skipped: Array<{ path: string; reason: string }>;
  /** What one command puts back: the host's files and the open documents' texts. */
  undo: { token: string; documents: Array<{ path: string; before: string; version: number | null }> } | null;
}

const noticeStore = { current: null as ReplaceNotice | null, listeners: new Set<() => void>() };
function setNotice(notice: ReplaceNotice | null): void {
  noticeStore.current = notice;
  for (const listener of noticeStore.listeners) listener();
}
function useNotice(): ReplaceNotice | null {
  const [, redraw] = useState(0);
  useEffect(() => {
    const listener = () => redraw((n) => n + 1);
    noticeStore.listeners.add(listener);
    return () => void noticeStore.listeners.delete(listener);
  }, []);
  return noticeStore.current;
}

const plural = (n: number, one: string, many: string) => `${n.toLocaleString('en-US')} ${n === 1 ? one : many}`;

/**
 * Replaces the matches named: in files on disk through the host, which writes each file whole and
 * only while it is the file the search read; in an open document as one edit of its model, which
 * undo takes back and which leaves the tab unsaved.
 */
export async function replaceMatches(
  targets: Array<{ file: FoundFile; only?: { line: number; column: number } }>,
): Promise<void> {
  const ui = uiStore.getState();
  const state = findState.getState().find;
  if (state.replacement === null || ui.workspace.rootPath === null) return;
  const request = { ...requestOf(ui.workspaceQuery.trim(), optionsOf(state)), replacement: state.replacement };
  const models = getDocumentModels();
  const openPaths = new Set(ui.tabs.map((tab) => tab.path).filter((path) => path !== ''));
  const inTabs = targets.filter(
    (target) => openPaths.has(target.file.path) && models?.textOf(target.file.path) != null,
  );
  const onDisk = targets.filter((target) => !inTabs.includes(target));
  let replacedMatches = 0;
  let replacedFiles = 0;
  const skipped: ReplaceNotice['skipped'] = [];
  let token = '';
  try {
    if (onDisk.length > 0) {
      const files: ReplaceTarget[] = onDisk.map(({ file, only }) => ({
        path: file.path,
        identity: file.identity,
        ...(only ?? {}),
      }));
      const outcome = await replaceInFiles({ ...request, files });
      token = outcome.undo;
      skipped.push(...outcome.skipped);
      for (const file of outcome.replaced) {
        replacedMatches += file.count;
        replacedFiles += 1;
      }
    }
    const changed: Array<{ path: string; before: string; version: number | null }> = [];
    for (const { file, only } of inTabs) {
      const before = models?.textOf(file.path);
      if (before == null) continue;
      const edits = (await replaceInText(request, before)).filter(
        (edit) => !only || (edit[0] === only.line && edit[1] === only.column),
      );
      if (edits.length === 0) continue;
      const version = models!.setText(file.path, applyEdits(before, edits));
      changed.push({ path: file.path, before, version });
      replacedMatches += edits.length;
      replacedFiles += 1;
    }
    const undo = token !== '' || changed.length > 0 ? { token, documents: changed } : null;
    setNotice({
      text: `Replaced ${plural(replacedMatches, 'match', 'matches')} in ${plural(replacedFiles, 'file', 'files')}.`,
      skipped,
      undo,
    });
  } catch (error) {
    setNotice({ text: String(error), skipped, undo: null });
  }
  searchAgain();
}

/** Puts back what the last replacement changed, where it is still as the replacement left it. */
export async function undoReplacement(): Promise<void> {
  const undo = noticeStore.current?.undo;
  if (!undo) return;
  const skipped: ReplaceNotice['skipped'] = [];
  let restored = 0;
  try {
    if (undo.token !== '') {
      const outcome = await undoReplaceInFiles(undo.token);
      skipped.push(...outcome.skipped);
      restored += outcome.replaced.length;
    }
    const models = getDocumentModels();
    for (const document of undo.documents) {
      if (models?.versionOf(document.path) !== document.version) {
        skipped.push({ path: document.path, reason: 'The document was edited since the replacement.' });
        continue;
      }
      models.setText(document.path, document.before);
      restored += 1;
    }
    setNotice({ text: `Undid the replacement in ${plural(restored, 'file', 'files')}.`, skipped, undo: null });
  } catch (error) {
    setNotice({ text: String(error), skipped, undo: null });
  }
  searchAgain();
}

// Rows are drawn a stretch at a time, so that thousands of matches never hold up the page.
const ROWS_AT_A_TIME = 400;

// Named in words, with its key as a shortcut; the glyph it shows is not read out.
function Toggle(props: {
  label: string;
  name: string;
  keys?: string;
  pressed: boolean;
  className: string;
  onToggle: () => void;
}) {
  return (
    <button
      type="button"
      className={`find-toggle ${props.className}`}
      title={props.keys ? `${props.name} (${props.keys})` : props.name}
      aria-label={props.name}
      aria-keyshortcuts={props.keys}
      aria-pressed={props.pressed}
      onClick={props.onToggle}
    >
      {/* Drawn by the style sheet, so that it is neither read out nor taken for the button's name. */}
      <span className="find-toggle-glyph" data-glyph={props.label} aria-hidden="true" />
    </button>
  );
}

const toggle = (key: 'matchCase' | 'wholeWord' | 'regex' | 'searchIgnored') =>
  findState.getState().toggleFindOption(key);

export function FindInFilesPanel() {
  const mode = useUi((state) => state.sidebarMode);
  const query = useUi((state) => state.workspaceQuery);
  const setWorkspaceQuery = useUi((state) => state.setWorkspaceQuery);
  const focusRequest = useTreeUi((state) => state.searchFocusRequest);
  const find = useStore(findState, (state) => state.find);
  const notice = useNotice();
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [selected, setSelected] = useState(-1);
  const [shownRows, setShownRows] = useState(ROWS_AT_A_TIME);
  const [confirming, setConfirming] = useState(false);
  const shown = mode === 'search' || query !== '' || find.files.length > 0;
  const rows = rowsOf(find.files);

  useEffect(() => {
    if (!shown || focusRequest === answeredFocusRequest) return;
    answeredFocusRequest = focusRequest;
    input.current?.focus();
  }, [shown, focusRequest]);

  // A field hidden while it has the focus gets no blur event, yet it is no longer typed in.
  useEffect(() => (shown ? workspaceSearch.fieldLeft : undefined), [shown]);
  // A new answer starts at its top.
  useEffect(() => {
    if (find.files.length === 0) {
      setSelected(-1);
      setShownRows(ROWS_AT_A_TIME);
    }
  }, [find.files]);
  useLayoutEffect(() => {
    list.current?.querySelector('.search-result[aria-selected="true"]')?.scrollIntoView({ block: 'nearest' });
  }, [selected]);

  if (!shown) return null;

  const open = (row: MatchRow) => {
    const [start, end] = row.line.matches[row.index];
    void documents.openFile(row.file.path, { reveal: { line: row.line.line, start, end } });
  };
  const select = (index: number) => {
    const next = Math.max(0, Math.min(rows.length - 1, index));
    if (next >= shownRows) setShownRows(next + ROWS_AT_A_TIME);
    setSelected(next);
  };

  const panelKeys = (event: KeyboardEvent) => {
    if (!event.altKey || event.ctrlKey || event.metaKey) return;
    const key = event.key.toLowerCase();
    const option = key === 'c' ? 'matchCase' : key === 'w' ? 'wholeWord' : key === 'r' ? 'regex' : null;
    if (option === null) return;
    event.preventDefault();
    event.stopPropagation();
    toggle(option);
  };
  const fieldKeys = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      // Escape ends the search under way; what it found stays.
      if (find.running) {
        event.preventDefault();
        event.stopPropagation();
        workspaceSearch.cancel();
        finder.cancel();
      }
    } else if (event.key === 'ArrowDown' && rows.length > 0) {
      event.preventDefault();
      list.current?.focus();
      select(0);
    } else if (event.key === 'Enter' && rows.length > 0) {
      event.preventDefault();
      open(rows[Math.max(0, selected)]);
    }
  };
  const listKeys = (event: KeyboardEvent) => {
    if (rows.length === 0) return;
    const moves: Record<string, number> = { ArrowDown: 1, ArrowUp: -1, PageDown: 10, PageUp: -10 };
    if (event.key in moves) {
      event.preventDefault();
      if (event.key === 'ArrowUp' && selected <= 0) {
        input.current?.focus();
        return;
      }
      select(selected + moves[event.key]);
    } else if (event.key === 'Home' || event.key === 'End') {
      event.preventDefault();
      select(event.key === 'Home' ? 0 : rows.length - 1);
    } else if (event.key === 'Enter' && selected >= 0) {
      event.preventDefault();
      open(rows[selected]);
    }
  };

  const replacing = find.replacement !== null;
  let rowIndex = 0;
  const drawn: ReactNode[] = [];
  for (const file of find.files) {
    if (rowIndex >= shownRows) break;
    drawn.push(
      <div key={`f:${file.path}`} className="find-file" title={file.path}>
        <span className="find-file-path">{file.relativePath}</span>
        <span className="find-count">{file.count}</span>
        <span className="visually-hidden">{file.count === 1 ? ' match' : ' matches'}</span>
        {replacing && (
          <button
            type="button"
            className="find-replace-file"
            title="Replace All in File"
            onClick={() => void replaceMatches([{ file }])}
          >
            Replace all
          </button>
        )}
      </div>,
    );
    for (const line of file.lines) {
      for (let index = 0; index < line.matches.length; index += 1) {
        if (rowIndex >= shownRows) break;
        const mine = rowIndex;
        const row = { file, line, index };
        rowIndex += 1;
        drawn.push(
          <div
            key={`r:${file.path}:${line.line}:${index}`}
            className="search-result"
            role="option"
            aria-selected={mine === selected}
            onClick={() => {
              setSelected(mine);
              open(row);
            }}
          >
            <span className="find-line-number">{line.line}</span>
            <span className="result-details">{markedText(line, line.matches.length > 1 ? index : null)}</span>
            {replacing && (
              <button
                type="button"
                className="find-replace-one"
                title="Replace"
                aria-label="Replace"
                onClick={(event) => {
                  event.stopPropagation();
                  void replaceMatches([{ file, only: { line: line.line, column: line.matches[index][0] } }]);
                }}
              >
                ⇄
              </button>
            )}
          </div>,
        );
      }
    }
  }

  return (
    <section className="workspace-search-panel" onKeyDown={panelKeys}>
      <p className="section-label">Find in Files</p>
      <div className="find-field-row">
        <input
          ref={input}
          className="workspace-search-input"
          placeholder="Search workspace"
          aria-label="Search workspace"
          spellCheck={false}
          value={query}
          onChange={(event) => setWorkspaceQuery(event.target.value)}
          onFocus={workspaceSearch.fieldFocused}
          onBlur={workspaceSearch.fieldLeft}
          onKeyDown={fieldKeys}
        />
        <Toggle
          label="Aa"
          className="find-match-case"
          name="Match Case"
          keys="Alt+C"
          pressed={find.matchCase}
          onToggle={() => toggle('matchCase')}
        />
        <Toggle
          label="ab"
          className="find-whole-word"
          name="Match Whole Word"
          keys="Alt+W"
          pressed={find.wholeWord}
          onToggle={() => toggle('wholeWord')}
        />
        <Toggle
          label=".*"
          className="find-regex"
          name="Use Regular Expression"
          keys="Alt+R"
          pressed={find.regex}
          onToggle={() => toggle('regex')}
        />
      </div>
      {find.error !== null && (
        <p className="find-error" role="alert">
          {find.error}
        </p>
      )}
      <div className="find-field-row">
        <button
          type="button"
          className="find-toggle find-show-replace"
          title="Toggle Replace"
          aria-pressed={replacing}
          onClick={() => findState.getState().updateFind({ replacement: replacing ? null : '' })}
        >
          ⇄
        </button>
        {replacing && (
          <>
            <input
              className="find-replace-input"
              placeholder="Replace"
              aria-label="Replace"
              spellCheck={false}
              value={find.replacement ?? ''}
              onChange={(event) => findState.getState().updateFind({ replacement: event.target.value })}
            />
            <button
              type="button"
              className="find-replace-all"
              disabled={find.matches === 0 || find.running}
              onClick={() => setConfirming(true)}
            >
              Replace All
            </button>
          </>
        )}
      </div>
      {confirming && (
        <div className="find-confirm" role="alertdialog" aria-label="Replace All">
          <p>{`Replace ${plural(find.matches, 'match', 'matches')} in ${plural(find.fileCount, 'file', 'files')} with “${find.replacement ?? ''}”?`}</p>
          <button
            type="button"
            className="find-confirm-replace"
            onClick={() => {
              setConfirming(false);
              void replaceMatches(findState.getState().find.files.map((file) => ({ file })));
            }}
          >
            Replace
          </button>
          <button type="button" className="find-confirm-cancel" onClick={() => setConfirming(false)}>
            Cancel
          </button>
        </div>
      )}
      <input
        className="find-include"
        placeholder="files to include"
        aria-label="files to include"
        spellCheck={false}
        value={find.include}
        onChange={(event) => findState.getState().updateFind({ include: event.target.value })}
      />
      <div className="find-field-row">
        <input
          className="find-exclude"
          placeholder="files to exclude"
          aria-label="files to exclude"
          spellCheck={false}
          value={find.exclude}
          onChange={(event) => findState.getState().updateFind({ exclude: event.target.value })}
        />
        <Toggle
          label="⊘"
          className="find-search-ignored"
          name="Search Ignored Files"
          pressed={find.searchIgnored}
          onToggle={() => toggle('searchIgnored')}
        />
      </div>
      {notice && (
        <div className="find-notice" role="status">
          <p>{notice.text}</p>
          {notice.skipped.length > 0 && (
            <ul className="find-skipped">
              {notice.skipped.map((skip) => (
                <li key={skip.path}>{`${skip.path}: ${skip.reason}`}</li>
              ))}
            </ul>
          )}
          {notice.undo && (
            <button type="button" className="find-undo" onClick={() => void undoReplacement()}>
              Undo Replace
            </button>
          )}
        </div>
      )}
      {find.running && (
        <p className="empty-copy search-status" role="status">
          Searching…
        </p>
      )}
      {find.files.length > 0 && (
        <p className="find-summary">{`${plural(find.matches, 'result', 'results')} in ${plural(find.fileCount, 'file', 'files')}`}</p>
      )}
      {find.more && (
        <p className="empty-copy search-limit">{`More than ${FIND_MATCH_LIMIT.toLocaleString('en-US')} results; the first are shown`}</p>
      )}
      {find.files.length > 0 ? (
        <div
          ref={list}
          className="search-results find-results"
          role="listbox"
          aria-label="Find in files results"
          tabIndex={0}
          onKeyDown={listKeys}
          onScroll={(event) => {
            const box = event.currentTarget;
            if (box.scrollTop + box.clientHeight > box.scrollHeight - 200 && shownRows < rows.length)
              setShownRows(shownRows + ROWS_AT_A_TIME);
          }}
        >
          {drawn}
        </div>
      ) : query.trim() === '' ? (
        <p className="empty-copy">Type a query to search the current workspace.</p>
      ) : find.answered !== null && !find.running && find.error === null ? (
        <p className="empty-copy">No results</p>
      ) : null}
    </section>
  );
}
