// The command palette overlay: one input and the list of matching files and
// commands. The typed text outlives the overlay and is cleared only when an
// entry is chosen.
import { useDeferredValue, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { flushSync } from 'react-dom';
import type { StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { documents } from '../services/services';
import { useFocusTrap } from '../base/focusTrap';
import { relativeToRoot } from '../base/languages';
import {
  collectCommands,
  paletteEntries,
  shortcutLabel,
  type PaletteEntry,
  type WorkbenchActions,
} from '../services/palette';
import {
  activeTab,
  getUiState,
  uiStore,
  useUi,
  type PaletteQueryActions,
  type PaletteQueryState,
} from '../state/store';
import { createWorkbenchActions } from '../services/workbench';

/** `paletteQuery`, kept apart from the overlay so that it survives closing. */
export const paletteQueryStore: StoreApi<PaletteQueryState & PaletteQueryActions> = uiStore;

const setPaletteQuery = (paletteQuery: string) => paletteQueryStore.getState().setPaletteQuery(paletteQuery);

/** The actions object, rebuilt whenever the active tab or the workspace root changes. */
function useWorkbenchActions(): WorkbenchActions {
  const tab = useUi(activeTab);
  const root = useUi((state) => state.workspace.rootPath);
  return useMemo(() => createWorkbenchActions(tab, root), [tab, root]);
}

function closePalette(): void {
  getUiState().setPaletteOpen(false);
}

function PalettePanel({ actions }: { actions: WorkbenchActions }) {
  const query = useStore(paletteQueryStore, (state) => state.paletteQuery);
  const deferredQuery = useDeferredValue(query);
  const tree = useUi((state) => state.fileTree);
  const root = useUi((state) => state.workspace.rootPath);
  const commands = useMemo(() => collectCommands(actions), [actions]);
  const entries = useMemo(() => paletteEntries(deferredQuery, commands, tree), [deferredQuery, commands, tree]);
  const input = useRef<HTMLInputElement>(null);
  const results = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  useFocusTrap(panel);
  // The highlighted row belongs to the list of one query (and tree): a new list starts at its first
  // row. It is keyed by the typed query, not by the list shown, which lags the typing: a key that
  // moves the highlight before the list catches up must not be undone when it does.
  const [highlight, setHighlight] = useState({ query: deferredQuery, tree, index: 0 });
  const highlightIn = (forQuery: string, length: number) =>
    highlight.query === forQuery && highlight.tree === tree ? Math.max(0, Math.min(highlight.index, length - 1)) : 0;
  const highlighted = highlightIn(deferredQuery, entries.length);
  // The list for what was typed, which the shown one may still lag.
  const typedEntries = () => (deferredQuery === query ? entries : paletteEntries(query, commands, tree));

  // Focus on open, with the kept query selected so that typing replaces it.
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  useEffect(() => {
    results.current?.children[highlighted]?.scrollIntoView({ block: 'nearest' });
  }, [highlighted, entries]);

  // The palette is gone, and the focus back where it was, before the entry runs: a command that
  // moves the focus (the editor's find field, the find-in-files field) must not have it pulled
  // back by the closing palette. Choosing an entry leaves the palette closed, even its own entry.
  const choose = (entry: PaletteEntry) => {
    flushSync(closePalette);
    if (entry.kind === 'file') void documents.openFile(entry.node.path);
    else entry.command.run(actions);
    closePalette();
    setPaletteQuery('');
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const list = typedEntries();
      if (list.length === 0) return;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlight({ query, tree, index: (highlightIn(query, list.length) + step + list.length) % list.length });
    } else if (event.key === 'Enter' && !event.nativeEvent.isComposing) {
      event.preventDefault();
      // Enter acts on what was typed, even while the shown list lags it.
      const list = typedEntries();
      const entry = list[highlightIn(query, list.length)];
      if (entry) choose(entry);
    }
  };

  return (
    <div className="overlay" onClick={closePalette}>
      <div
        ref={panel}
        className="palette"
        role="dialog"
        aria-modal="true"
        aria-label="Command palette"
        onClick={(event) => event.stopPropagation()}
      >
        <input
          ref={input}
          data-initial-focus
          className="palette-input"
          placeholder="Run a command"
          value={query}
          spellCheck={false}
          onChange={(event) => setPaletteQuery(event.target.value)}
          onKeyDown={onKeyDown}
        />
        {/* Busy while the list shown lags what was typed: it is being brought up to date. */}
        <div className="palette-results" ref={results} aria-busy={deferredQuery !== query}>
          {entries.map((entry, index) =>
            entry.kind === 'file' ? (
              <button
                key={`file:${entry.node.path}`}
                type="button"
                className={`palette-item file-palette-item${index === highlighted ? ' highlighted' : ''}`}
                onClick={() => choose(entry)}
              >
                <strong>{entry.node.name}</strong>
                <span>{relativeToRoot(entry.node.path, root)}</span>
              </button>
            ) : (
              <button
                key={`command:${index}:${entry.command.id}`}
                type="button"
                className={`palette-item${index === highlighted ? ' highlighted' : ''}`}
                onClick={() => choose(entry)}
              >
                <strong>{entry.command.title}</strong>
                <span>{entry.command.shortcut ? shortcutLabel(entry.command.shortcut) : ''}</span>
              </button>
            ),
          )}
        </div>
      </div>
    </div>
  );
}

export function CommandPalette() {
  const open = useUi((state) => state.isPaletteOpen);
  return open ? <OpenPalette /> : null;
}

/** The palette while open: only then does it follow the active tab and the workspace. */
function OpenPalette() {
  const actions = useWorkbenchActions();
  return <PalettePanel actions={actions} />;
}
