// The workspace tree as the flat list of rows it shows: every node whose
// ancestors are all expanded, in display order, with its depth. The sidebar
// draws only the rows in view, so a huge expanded tree costs the page no
// more than a small one.
import type { FileNode } from './store';

export interface TreeRow {
  node: FileNode;
  depth: number;
  /** A folder that shows its children. */
  expanded: boolean;
  /** The row's place among its siblings, from 1, and their number: a screen reader's "3 of 7". */
  position: number;
  setSize: number;
}

export function visibleRows(root: FileNode | null, expandedNodes: readonly string[]): TreeRow[] {
  if (!root) return [];
  const expanded = new Set(expandedNodes);
  const rows: TreeRow[] = [];
  // A stack rather than recursion: a deep tree must not exhaust the call stack.
  const pending: Array<[FileNode, number, number, number]> = [[root, 0, 1, 1]];
  while (pending.length > 0) {
    const [node, depth, position, setSize] = pending.pop()!;
    const open = node.isDir && expanded.has(node.path);
    rows.push({ node, depth, expanded: open, position, setSize });
    if (open) {
      const count = node.children.length;
      for (let i = count - 1; i >= 0; i--) pending.push([node.children[i], depth + 1, i + 1, count]);
    }
  }
  return rows;
}

/** The row a tree key leads to, or the folder it opens or closes; null when the key does nothing there. */
export type TreeKeyMove = { kind: 'focus'; index: number } | { kind: 'expand' | 'collapse'; path: string } | null;

/**
 * What an arrow, Home or End key does at the row `index` of `rows`: up and down step a row, right
 * opens a closed folder and enters an open one, left closes an open folder and otherwise goes to
 * the row's folder, Home and End go to the first and last rows.
 */
export function treeKeyMove(rows: readonly TreeRow[], index: number, key: string): TreeKeyMove {
  if (rows.length === 0) return null;
  const at = Math.min(Math.max(index, 0), rows.length - 1);
  const row = rows[at];
  const focus = (to: number): TreeKeyMove => (to === index ? null : { kind: 'focus', index: to });
  switch (key) {
    case 'ArrowDown':
      return focus(Math.min(at + 1, rows.length - 1));
    case 'ArrowUp':
      return focus(Math.max(at - 1, 0));
    case 'Home':
      return focus(0);
    case 'End':
      return focus(rows.length - 1);
    case 'ArrowRight':
      if (!row.node.isDir) return null;
      if (!row.expanded) return { kind: 'expand', path: row.node.path };
      return row.node.children.length > 0 ? focus(at + 1) : null;
    case 'ArrowLeft': {
      if (row.node.isDir && row.expanded) return { kind: 'collapse', path: row.node.path };
      for (let i = at - 1; i >= 0; i--) if (rows[i].depth < row.depth) return focus(i);
      return null;
    }
    default:
      return null;
  }
}

/**
 * The row whose name starts with `prefix` (without case), searched from the row after `from`
 * round to `from` itself; a prefix of one letter repeated steps through the names starting with
 * it. -1 when none does.
 */
export function typeAheadIndex(rows: readonly TreeRow[], from: number, prefix: string): number {
  if (rows.length === 0 || prefix === '') return -1;
  const wanted = prefix.toLowerCase();
  const repeated = [...wanted].every((letter) => letter === wanted[0]);
  // While the typed name still fits the row that has the focus, the focus stays on it.
  const start = repeated ? 1 : 0;
  for (let step = start; step < rows.length + start; step++) {
    const i = (Math.max(from, 0) + step) % rows.length;
    const name = rows[i].node.name.toLowerCase();
    if (name.startsWith(wanted) || (repeated && name.startsWith(wanted[0]))) return i;
  }
  return -1;
}
