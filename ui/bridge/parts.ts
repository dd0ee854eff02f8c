// How the bridge cuts a long string argument into the parts it posts, and reads a tree value that
// the host hands over in parts.

/**
 * A long string is posted in parts of at most this many UTF-16 units, all at once: WebKit takes a
 * request body to the host in time that grows faster than its size (measured with 10 MB: one body
 * about twice as slow as ten).
 */
export const UPLOAD_PART_UNITS = 1024 * 1024;

/**
 * The parts of a text given as pieces: none ends between the two halves of a surrogate pair, so
 * each part of a well-formed text is well formed and its UTF-8 is the text's own. A piece is a
 * part by itself, or sliced, wherever it can be: joining pieces copies them, and only pieces
 * small enough to share a part are joined.
 */
export function partsOf(pieces: readonly string[], partUnits = UPLOAD_PART_UNITS): string[] {
  const parts: string[] = [];
  let group: string[] = [];
  let length = 0;
  const endsInHighHalf = () => {
    const last = group[group.length - 1];
    return length > 0 && (last.charCodeAt(last.length - 1) & 0xfc00) === 0xd800;
  };
  const cut = () => {
    parts.push(group.length === 1 ? group[0] : group.join(''));
    [group, length] = [[], 0];
  };
  for (let piece of pieces) {
    // A pair split between two pieces: the low half joins the part of the high one.
    if (endsInHighHalf() && (piece.charCodeAt(0) & 0xfc00) === 0xdc00) {
      group.push(piece.slice(0, 1));
      length += 1;
      piece = piece.slice(1);
    }
    if (length >= partUnits || (length > 0 && length + piece.length > partUnits)) cut();
    while (piece.length > 0) {
      let take = Math.min(piece.length, partUnits - length);
      if (take < piece.length && (piece.charCodeAt(take - 1) & 0xfc00) === 0xd800) take -= 1;
      group.push(take === piece.length ? piece : piece.slice(0, take));
      length += take;
      piece = piece.slice(take);
      if (piece.length > 0) cut();
    }
  }
  if (length > 0 || parts.length === 0) cut();
  return parts;
}

/** A node of a tree value: the host's trees end each node with its children. */
export interface TreeNode {
  children: TreeNode[];
  [field: string]: unknown;
}

/** A tree value as it is being read from its parts. */
export interface TreeState {
  tree: TreeNode | null;
  open: number;
}

// Joins the nodes of `piece`, read with stand-ins for the `depth` nodes still open, to the tree.
function graft(tree: TreeNode, piece: TreeNode, depth: number): void {
  let node = tree;
  let stub = piece;
  for (let level = 0; level < depth; level += 1) {
    const into = node.children;
    const from = stub.children;
    const deeper = level < depth - 1;
    const next = into[into.length - 1];
    for (let i = deeper ? 1 : 0; i < from.length; i += 1) into.push(from[i]);
    if (deeper) [node, stub] = [next, from[0]];
  }
}

/**
 * Reads the next part of a tree value handed over in parts: a part ends inside the children of
 * `open` nodes (the top one counted), is read with stand-ins opening the nodes still open before
 * it and closing those open after it, and its nodes join the real ones.
 */
export function readTreePart(state: TreeState, text: string, open: number): void {
  const depth = state.open;
  const body = depth > 0 && text[0] === ',' ? text.slice(1) : text;
  const piece = JSON.parse('{"children":['.repeat(depth) + body + ']}'.repeat(open)) as TreeNode;
  if (depth === 0) state.tree = piece;
  else graft(state.tree!, piece, depth);
  state.open = open;
}
