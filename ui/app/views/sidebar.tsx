// The sidebar: open files, find in files and the workspace tree, with its
// resizer; or, while hidden, the collapsed rail.
import {
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import { defaultRangeExtractor, useVirtualizer } from '@tanstack/react-virtual';
import { documents, treeActions } from '../services/services';
import { fileIconKind } from '../base/fileIcons';
import { FOCUS_RETURN_LOST } from '../base/focusTrap';
import { FindInFilesPanel, useWorkspaceSearch } from './findInFiles';
import { pageStore } from '../state/pageState';
import { getUiState, isDirty, pageZoomFactor, useUi, type FileNode } from '../state/store';
import { resizedSidebarWidth, treeUiStore, useTreeSelection } from '../services/treeActions';
import { TreeTooltip } from './treeTooltip';
import { treeKeyMove, typeAheadIndex, visibleRows, type TreeRow } from '../state/treeRows';

export function FileIcon({ name }: { name: string }) {
  const kind = fileIconKind(name);
  return (
    <span className={`node-icon file-icon file-icon-${kind}`} aria-hidden="true">
      {kind === 'file' ? '' : kind.slice(0, 3)}
    </span>
  );
}

function openMenu(event: ReactMouseEvent, node: FileNode) {
  event.preventDefault();
  event.stopPropagation();
  const zoom = pageZoomFactor();
  treeUiStore.getState().selectTreeEntry(node.path);
  treeActions.showContextMenu(node, { x: event.clientX / zoom, y: event.clientY / zoom });
}

// The file the first click of a double-click opened. The second click keeps
// that file's tab even when the rows moved under the pointer in between, as
// they do when the open files above the tree gain the new preview.
let firstClickPath: string | null = null;

function clickFile(event: ReactMouseEvent, path: string): void {
  if (event.detail >= 2 && firstClickPath !== null) {
    const target = firstClickPath;
    firstClickPath = null;
    void documents.openFile(target, { preview: false }).then(() => getUiState().keepTab(target));
    return;
  }
  firstClickPath = event.detail === 1 ? path : null;
  void documents.openFile(path);
}

const ROW_HEIGHT_ESTIMATE = 23;
const INDENT_REM = 1.06;
/** How long after the last typed letter the next one still extends the name looked for. */
const TYPE_AHEAD_MS = 700;

function TreeItem({
  row,
  selected,
  tabStop,
  toggleNode,
}: {
  row: TreeRow;
  selected: boolean;
  tabStop: boolean;
  toggleNode: (path: string) => void;
}) {
  const { node, expanded } = row;
  const choose = (event: ReactMouseEvent) => {
    treeUiStore.getState().selectTreeEntry(node.path);
    if (node.isDir) toggleNode(node.path);
    else clickFile(event, node.path);
  };
  return (
    <div
      role="treeitem"
      className={`tree-node ${node.isDir ? 'folder-node' : 'file-node'}${selected ? ' selected' : ''}`}
      data-path={node.path}
      aria-level={row.depth + 1}
      aria-setsize={row.setSize}
      aria-posinset={row.position}
      aria-selected={selected}
      aria-expanded={node.isDir ? expanded : undefined}
      tabIndex={tabStop ? 0 : -1}
      onClick={choose}
      onContextMenu={(event) => openMenu(event, node)}
    >
      <span className="tree-disclosure" aria-hidden="true">
        {node.isDir ? (expanded ? '▾' : '▸') : ''}
      </span>
      {node.isDir ? <span className="node-icon folder-icon" aria-hidden="true" /> : <FileIcon name={node.name} />}
      <span className="tree-name">{node.name}</span>
    </div>
  );
}

/**
 * The tree's rows, of which only those in or near the sidebar's view exist in
 * the document. The rows scroll with the rest of the sidebar, so their list
 * is placed below whatever comes before it there (open files, search).
 */
function WorkspaceTree({ root, scroller }: { root: FileNode; scroller: HTMLDivElement | null }) {
  const expandedNodes = useUi((state) => state.workspace.expandedNodes);
  const toggleNode = useUi((state) => state.toggleNode);
  const rows = useMemo(() => visibleRows(root, expandedNodes), [root, expandedNodes]);
  const selectedPath = useTreeSelection();
  const list = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState(0);
  // The row the keys moved to, focused once it is drawn (it may have been scrolled out of the document).
  const [focusPath, setFocusPath] = useState<string | null>(null);
  const typed = useRef({ text: '', at: 0 });

  useLayoutEffect(() => {
    const scrollElement = scroller;
    const listElement = list.current;
    if (!scrollElement || !listElement) return;
    const measure = () => {
      const top =
        listElement.getBoundingClientRect().top - scrollElement.getBoundingClientRect().top + scrollElement.scrollTop;
      setOffset((previous) => (Math.abs(previous - top) < 0.5 ? previous : top));
    };
    measure();
    if (typeof ResizeObserver === 'undefined' || typeof MutationObserver === 'undefined') return;
    // What sits above the tree grows and shrinks (open files, search results), and comes and goes
    // (the find-in-files panel).
    const sizes = new ResizeObserver(measure);
    for (const child of Array.from(scrollElement.children)) sizes.observe(child);
    const children = new MutationObserver((records) => {
      for (const record of records) record.addedNodes.forEach((node) => node instanceof Element && sizes.observe(node));
      measure();
    });
    children.observe(scrollElement, { childList: true });
    return () => {
      sizes.disconnect();
      children.disconnect();
    };
  }, [scroller]);

  // The one tab stop: the selected row while it is shown, else the first.
  const selectedIndex = selectedPath === null ? -1 : rows.findIndex((row) => row.node.path === selectedPath);
  const stopIndex = Math.max(selectedIndex, 0);

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller,
    estimateSize: () => ROW_HEIGHT_ESTIMATE,
    getItemKey: (index) => rows[index].node.path,
    overscan: 12,
    scrollMargin: offset,
    // The tab stop's row stays in the document when scrolled out of view: without it, Tab would
    // pass the tree by.
    rangeExtractor: (range) => {
      const shown = defaultRangeExtractor(range);
      if (stopIndex >= rows.length || shown.includes(stopIndex)) return shown;
      return [...shown, stopIndex].sort((a, b) => a - b);
    },
  });

  useLayoutEffect(() => {
    if (focusPath === null || !list.current) return;
    const element = [...list.current.querySelectorAll<HTMLElement>('[role="treeitem"]')].find(
      (item) => item.dataset.path === focusPath,
    );
    if (!element) return;
    element.focus({ preventScroll: true });
    setFocusPath(null);
  });

  // A dialog opened from a row closed after removing it (a rename, a delete): the focus comes back
  // to the tree's tab stop instead of being lost.
  const stopPath = useRef<string | null>(null);
  stopPath.current = rows[stopIndex]?.node.path ?? null;
  useEffect(() => {
    const onLost = (event: Event) => {
      const lost = (event as CustomEvent<Element>).detail;
      if (lost instanceof Element && lost.getAttribute('role') === 'treeitem' && stopPath.current !== null)
        setFocusPath(stopPath.current);
    };
    document.addEventListener(FOCUS_RETURN_LOST, onLost);
    return () => document.removeEventListener(FOCUS_RETURN_LOST, onLost);
  }, []);
  // The same when the row that has the focus goes (deleted, or moved by a change on disk). Read
  // from the document's own events: a dialog gives the focus back while React commits, when it
  // passes no focus events on.
  const focusedRow = useRef<string | null>(null);
  useEffect(() => {
    const element = list.current;
    if (!element) return;
    const onFocusIn = (event: FocusEvent) => {
      focusedRow.current = (event.target as HTMLElement).dataset.path ?? null;
    };
    const onFocusOut = (event: FocusEvent) => {
      // Gone elsewhere, not lost with its row.
      if (event.relatedTarget !== null) focusedRow.current = null;
    };
    element.addEventListener('focusin', onFocusIn);
    element.addEventListener('focusout', onFocusOut);
    return () => {
      element.removeEventListener('focusin', onFocusIn);
      element.removeEventListener('focusout', onFocusOut);
    };
  }, []);
  useLayoutEffect(() => {
    const gone = focusedRow.current !== null && !rows.some((row) => row.node.path === focusedRow.current);
    const lost = document.activeElement === null || document.activeElement === document.body;
    if (gone && lost && stopPath.current !== null) setFocusPath(stopPath.current);
  }, [rows]);

  const moveTo = (index: number) => {
    const path = rows[index].node.path;
    treeUiStore.getState().selectTreeEntry(path);
    virtualizer.scrollToIndex(index, { align: 'auto' });
    setFocusPath(path);
  };

  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (rows.length === 0 || event.altKey || event.metaKey) return;
    const at = stopIndex;
    const row = rows[at];
    if (event.ctrlKey) return;
    if ((event.key === 'F10' && event.shiftKey) || event.key === 'ContextMenu') {
      event.preventDefault();
      event.stopPropagation();
      const box = (event.target as HTMLElement).closest('[role="treeitem"]')?.getBoundingClientRect();
      treeActions.showContextMenu(row.node, box ? { x: box.left + 16, y: box.bottom } : { x: 0, y: 0 });
      return;
    }
    if (event.shiftKey && event.key.length !== 1) return;
    const move = treeKeyMove(rows, at, event.key);
    if (move !== null || ['ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'Home', 'End'].includes(event.key)) {
      event.preventDefault();
      if (move?.kind === 'focus') moveTo(move.index);
      else if (move) toggleNode(move.path);
      return;
    }
    switch (event.key) {
      case 'Enter':
        event.preventDefault();
        if (row.node.isDir) toggleNode(row.node.path);
        else void documents.openFile(row.node.path);
        return;
      case 'F2':
        event.preventDefault();
        treeActions.openFileAction('rename', row.node);
        return;
      case 'Delete':
        event.preventDefault();
        treeActions.openDeleteConfirm(row.node);
        return;
    }
    if (event.key.length === 1 && event.key !== ' ') {
      event.preventDefault();
      const now = event.timeStamp;
      typed.current = {
        text: now - typed.current.at < TYPE_AHEAD_MS ? typed.current.text + event.key : event.key,
        at: now,
      };
      const found = typeAheadIndex(rows, at, typed.current.text);
      if (found >= 0) moveTo(found);
    }
  };

  return (
    <div
      ref={list}
      className="tree-rows"
      role="tree"
      aria-label="Workspace"
      style={{ height: virtualizer.getTotalSize() }}
      onKeyDown={onKeyDown}
      onFocus={(event) => {
        // The focus came to a row some other way (a click): that row is the selected one.
        const path = (event.target as HTMLElement).dataset.path;
        if (path !== undefined && path !== selectedPath) treeUiStore.getState().selectTreeEntry(path);
      }}
    >
      {virtualizer.getVirtualItems().map((item) => {
        const row = rows[item.index];
        return (
          <div
            key={item.key}
            ref={virtualizer.measureElement}
            data-index={item.index}
            // "presentation", not its synonym "none": WebKit takes a tree holding "none" for a plain group.
            role="presentation"
            className="tree-row"
            style={{ transform: `translateY(${item.start - offset}px)`, paddingLeft: `${row.depth * INDENT_REM}rem` }}
          >
            <TreeItem
              row={row}
              selected={item.index === selectedIndex}
              tabStop={item.index === stopIndex}
              toggleNode={toggleNode}
            />
          </div>
        );
      })}
    </div>
  );
}

function OpenFiles() {
  const tabs = useUi((state) => state.tabs);
  const activeTabId = useUi((state) => state.workspace.activeTabId);
  const setActiveTab = useUi((state) => state.setActiveTab);
  return (
    <div className="open-files-list" aria-label="Open files">
      {tabs.length === 0 && <p className="empty-copy">No open files.</p>}
      {tabs.map((tab) => {
        const classes = ['open-file-item'];
        if (tab.id === activeTabId) classes.push('active');
        if (tab.preview && !isDirty(tab)) classes.push('preview');
        return (
          <button
            key={tab.id}
            type="button"
            className={classes.join(' ')}
            title={tab.path || tab.name}
            onClick={() => setActiveTab(tab.id)}
          >
            <FileIcon name={tab.name} />
            <span className="open-file-name">{tab.name}</span>
            {isDirty(tab) && <span className="open-file-dirty">•</span>}
          </button>
        );
      })}
    </div>
  );
}

/** The strip on the sidebar's right edge: dragging it sets the width, within 180 to 440 pixels. */
function Resizer() {
  const stopDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => stopDrag.current?.(), []);

  const start = (event: ReactPointerEvent) => {
    if (event.button !== 0) return;
    event.preventDefault(); // no text selection while dragging
    stopDrag.current?.();
    const startX = event.clientX;
    const startWidth = pageStore.getState().sidebarWidth;
    const move = (moveEvent: PointerEvent) => {
      const sidebarWidth = resizedSidebarWidth(startWidth, (moveEvent.clientX - startX) / pageZoomFactor());
      pageStore.getState().setSidebarWidth(sidebarWidth);
    };
    const end = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      stopDrag.current = null;
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
    stopDrag.current = end;
  };

  return <div className="sidebar-resizer" role="separator" aria-orientation="vertical" onPointerDown={start} />;
}

export function Sidebar() {
  const isOpen = useUi((state) => state.isSidebarOpen);
  const setSidebarOpen = useUi((state) => state.setSidebarOpen);
  const fileTree = useUi((state) => state.fileTree);
  // Held as state, not a ref: the tree's virtualizer needs the element once it exists, and a
  // parent's ref is attached only after its children's effects have run.
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  useWorkspaceSearch();

  if (!isOpen) {
    return (
      <button type="button" className="sidebar-rail" title="Show sidebar" onClick={() => setSidebarOpen(true)}>
        Open Files
      </button>
    );
  }

  return (
    <aside className="sidebar">
      <div className="sidebar-header">
        <span className="sidebar-title">Open Files</span>
        <button
          type="button"
          className="sidebar-collapse"
          title="Hide sidebar"
          aria-label="Hide sidebar"
          onClick={() => setSidebarOpen(false)}
        >
          <span aria-hidden="true">‹</span>
        </button>
      </div>
      <div className="sidebar-scroll" ref={setScroller}>
        <OpenFiles />
        <FindInFilesPanel />
        <p className="section-label">Workspace</p>
        <div className="workspace-tree">
          {fileTree ? (
            <WorkspaceTree root={fileTree} scroller={scroller} />
          ) : (
            <p className="empty-copy">Open a local folder to browse files.</p>
          )}
        </div>
      </div>
      <Resizer />
      <TreeTooltip />
    </aside>
  );
}
