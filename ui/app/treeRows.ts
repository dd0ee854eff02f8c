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
}

export function visibleRows(root: FileNode | null, expandedNodes: readonly string[]): TreeRow[] {
  if (!root) return [];
  const expanded = new Set(expandedNodes);
  const rows: TreeRow[] = [];
  // A stack rather than recursion: a deep tree must not exhaust the call stack.
  const pending: Array<[FileNode, number]> = [[root, 0]];
  while (pending.length > 0) {
    const [node, depth] = pending.pop()!;
    const open = node.isDir && expanded.has(node.path);
    rows.push({ node, depth, expanded: open });
    if (open) {
      for (let i = node.children.length - 1; i >= 0; i--) pending.push([node.children[i], depth + 1]);
    }
  }
  return rows;
}
