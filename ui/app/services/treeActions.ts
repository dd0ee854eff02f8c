// What the workspace tree's context menus and dialogs do: the menu position,
// entry names and paths, the create/rename dialog, the delete confirmation,
// Copy Path and Reveal. The views in treeMenus.tsx only draw this state.
import type { StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import * as host from '../base/hostClient';
import { parentPath, relativeToRoot } from '../base/languages';
import {
  lastSegment,
  movedPath,
  uiStore,
  type FileActionMode,
  type FileActionRequest,
  type FileNode,
  type TreeUiState,
  type TreeUiStore,
  type UiStore,
} from '../state/store';

export type { ContextMenuRequest, DeleteRequest, FileActionMode, FileActionRequest, TreeUiState } from '../state/store';

/** The tree's menus and dialogs: their slice of the page's one store. */
export const treeUiStore: StoreApi<TreeUiStore> = uiStore;

export function useTreeUi<T>(selector: (state: TreeUiState) => T): T {
  return useStore(treeUiStore, selector);
}

/** The tree's selected entry, by path (see TreeUiState.selectedPath). */
export function useTreeSelection(): string | null {
  return useStore(treeUiStore, (state) => state.selectedPath);
}

/** The context menu's actions that the palette runs on the selected entry. */
export type EntryAction =
  'new-file' | 'new-folder' | 'rename' | 'delete' | 'copy-path' | 'reveal' | 'open-folder' | 'find-in-folder';

/** The node at `path` in `root`, or null. */
export function findNode(root: FileNode | null, path: string): FileNode | null {
  // A stack rather than recursion: a deep tree must not exhaust the call stack.
  const pending = root ? [root] : [];
  while (pending.length > 0) {
    const node = pending.pop()!;
    if (node.path === path) return node;
    if (node.isDir && (path === node.path || path.startsWith(node.path.endsWith('/') ? node.path : `${node.path}/`)))
      pending.push(...node.children);
  }
  return null;
}

export const NAME_ERROR = 'Use a file/folder name without slashes.';

/** A name that trims to something and holds no "/". */
export function isValidEntryName(name: string): boolean {
  const trimmed = name.trim();
  return trimmed !== '' && !trimmed.includes('/');
}

/** The folder without one trailing "/", a "/", then the trimmed name. */
export function joinPath(folder: string, name: string): string {
  const base = folder.endsWith('/') ? folder.slice(0, -1) : folder;
  return `${base}/${name.trim()}`;
}

/** Where a context menu opens: at the pointer, pulled in from the right and bottom edges. */
export function contextMenuPosition(
  kind: 'folder' | 'file',
  pointer: { x: number; y: number },
  window: { width: number; height: number },
): { x: number; y: number } {
  return {
    x: Math.min(pointer.x, window.width - 236),
    y: Math.min(pointer.y, window.height - (kind === 'folder' ? 240 : 164)),
  };
}

export const SIDEBAR_MIN_WIDTH = 180;
export const SIDEBAR_MAX_WIDTH = 440;

/** The sidebar width after dragging the resizer `moved` pixels from `startWidth`. */
export function resizedSidebarWidth(startWidth: number, moved: number): number {
  return Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, startWidth + moved));
}

/**
 * The folder holding `path`. Unlike `parentPath`, an entry directly under "/"
 * is in "/", so renaming /w to v gives /v rather than moving /w into itself.
 */
export function folderOf(path: string): string {
  return path.lastIndexOf('/') === 0 && path.length > 1 ? '/' : parentPath(path);
}

const DIALOG_TEXTS: Record<FileActionMode, { placeholder: string; submit: string }> = {
  'create-file': { placeholder: 'filename.ts', submit: 'Create' },
  'create-folder': { placeholder: 'folder-name', submit: 'Create' },
  rename: { placeholder: 'filename.ts', submit: 'Rename' },
};

export const dialogTexts = (mode: FileActionMode) => DIALOG_TEXTS[mode];

export interface TreeActionDeps {
  store: StoreApi<UiStore>;
  tree: StoreApi<TreeUiStore>;
  showBanner: (message: string) => void;
  clearBanner: () => void;
  createTextFile: (path: string) => Promise<void>;
  createDirectory: (path: string) => Promise<void>;
  renamePath: (path: string, newPath: string) => Promise<void>;
  deletePath: (path: string) => Promise<void>;
  writeClipboardText: (text: string) => Promise<void>;
  revealPath: (path: string) => Promise<void>;
  openFolder: (path: string) => Promise<void>;
  refreshWorkspace: () => Promise<void>;
  openFile: (path: string, options?: { preview?: boolean }) => Promise<unknown>;
  /** Moves open tabs and expanded folders after a rename on disk. */
  renameOpenPaths: (oldPath: string, newPath: string, language?: string) => void;
  detectLanguage: (path: string) => string;
  innerSize: () => { width: number; height: number };
}

export function createTreeActions(deps: TreeActionDeps) {
  const ui = () => deps.store.getState();
  const tree = () => deps.tree.getState();
  const setTree = (patch: Partial<TreeUiState>) => deps.tree.getState().updateTreeUi(patch);

  function showContextMenu(node: FileNode, pointer: { x: number; y: number }): void {
    const kind = node.isDir ? 'folder' : 'file';
    setTree({ contextMenu: { kind, node, ...contextMenuPosition(kind, pointer, deps.innerSize()) } });
  }

  function closeContextMenu(): void {
    if (tree().contextMenu !== null) setTree({ contextMenu: null });
  }

  /** Closes the menu, runs `action`, lists the workspace again, clears the banner; a failure goes to the banner. */
  async function runTreeAction(action: () => Promise<unknown>): Promise<void> {
    closeContextMenu();
    try {
      await action();
    } catch (error) {
      deps.showBanner(host.errorText(error));
      return;
    }
    await deps.refreshWorkspace();
    deps.clearBanner();
  }

  function openFileAction(mode: FileActionMode, node: FileNode): void {
    if (mode === 'rename') {
      setTree({
        contextMenu: null,
        fileAction: {
          mode,
          targetPath: folderOf(node.path),
          title: node.isDir ? 'Rename Folder' : 'Rename File',
          value: lastSegment(node.path) || node.name,
          node,
        },
      });
      return;
    }
    setTree({
      contextMenu: null,
      fileAction: { mode, targetPath: node.path, title: mode === 'create-file' ? 'New File' : 'New Folder', value: '' },
    });
  }

  function setFileActionValue(value: string): void {
    const request = tree().fileAction;
    if (request) setTree({ fileAction: { ...request, value } });
  }

  function closeFileAction(): void {
    if (tree().fileAction !== null) setTree({ fileAction: null, busy: false });
  }

  /**
   * After the workspace root itself (or a folder holding it) was renamed, the
   * root follows, so the tree lists the folder under its new name instead of
   * failing on a path that no longer exists.
   */
  function followRenamedRoot(oldPath: string, newPath: string): void {
    const { rootPath, expandedNodes } = ui().workspace;
    if (rootPath === null) return;
    const moved = movedPath(rootPath, oldPath, newPath);
    if (moved !== null) ui().updateWorkspaceState(moved, expandedNodes);
  }

  /** After the workspace root itself (or a folder holding it) was deleted, no workspace is open. */
  function dropDeletedRoot(deleted: string): boolean {
    const { rootPath } = ui().workspace;
    if (rootPath === null || movedPath(rootPath, deleted, deleted) === null) return false;
    ui().setFileTree(null);
    ui().updateWorkspaceState(null);
    return true;
  }

  async function submitFileAction(): Promise<void> {
    const request = tree().fileAction;
    if (!request || tree().busy) return;
    const name = request.value.trim();
    if (!isValidEntryName(name)) {
      deps.showBanner(NAME_ERROR);
      return;
    }
    setTree({ busy: true });
    try {
      if (request.mode === 'create-file') {
        const path = joinPath(request.targetPath, name);
        await deps.createTextFile(path);
        await deps.refreshWorkspace();
        await deps.openFile(path, { preview: false });
      } else if (request.mode === 'create-folder') {
        await deps.createDirectory(joinPath(request.targetPath, name));
        await deps.refreshWorkspace();
        if (!ui().workspace.expandedNodes.includes(request.targetPath)) ui().toggleNode(request.targetPath);
      } else if (request.node && name !== (lastSegment(request.node.path) || request.node.name)) {
        const oldPath = request.node.path;
        const newPath = joinPath(request.targetPath, name);
        await deps.renamePath(oldPath, newPath);
        deps.renameOpenPaths(oldPath, newPath, request.node.isDir ? undefined : deps.detectLanguage(newPath));
        followRenamedRoot(oldPath, newPath);
        // The selection moves with the entry (or the folder holding it), keeping the tree's tab stop on it.
        const selected = deps.tree.getState().selectedPath;
        const moved = selected === null ? null : movedPath(selected, oldPath, newPath);
        if (moved !== null) deps.tree.getState().selectTreeEntry(moved);
        await deps.refreshWorkspace();
      }
    } catch (error) {
      setTree({ busy: false });
      deps.showBanner(host.errorText(error));
      return;
    }
    setTree({ fileAction: null, busy: false });
    deps.clearBanner();
  }

  function openDeleteConfirm(node: FileNode): void {
    setTree({ contextMenu: null, deleteRequest: { node } });
  }

  function closeDeleteConfirm(): void {
    if (tree().deleteRequest !== null) setTree({ deleteRequest: null, busy: false });
  }

  async function confirmDelete(): Promise<void> {
    const request = tree().deleteRequest;
    if (!request || tree().busy) return;
    setTree({ busy: true });
    try {
      await deps.deletePath(request.node.path);
    } catch (error) {
      setTree({ busy: false });
      deps.showBanner(host.errorText(error));
      return;
    }
    // A selection inside what was deleted moves to the folder that held it.
    const selected = deps.tree.getState().selectedPath;
    if (selected !== null && movedPath(selected, request.node.path, request.node.path) !== null) {
      deps.tree.getState().selectTreeEntry(folderOf(request.node.path));
    }
    setTree({ deleteRequest: null, busy: false });
    if (!dropDeletedRoot(request.node.path)) await deps.refreshWorkspace();
    deps.clearBanner();
  }

  /** Shows the sidebar with the find-in-files panel and puts the focus in its field. */
  function focusWorkspaceSearch(): void {
    closeContextMenu();
    ui().setSidebarOpen(true);
    ui().setSidebarMode('search');
    setTree({ searchFocusRequest: tree().searchFocusRequest + 1 });
  }

  /** Closes the context menu, the create/rename dialog and the delete confirmation. */
  function closeTreeOverlays(): void {
    closeContextMenu();
    closeFileAction();
    closeDeleteConfirm();
  }

  const copyPath = (node: FileNode) => runTreeAction(() => deps.writeClipboardText(node.path));
  const revealNode = (node: FileNode) => runTreeAction(() => deps.revealPath(node.path));
  const openFolderFromMenu = (node: FileNode) => runTreeAction(() => deps.openFolder(node.path));

  /** The selected entry of the tree, else its root; null without a workspace. */
  function selectedEntry(): FileNode | null {
    const root = ui().fileTree;
    const path = deps.tree.getState().selectedPath;
    return (path !== null ? findNode(root, path) : null) ?? root;
  }

  /**
   * Runs a context-menu action on the selected entry, as its menu would: a file's "New File" and
   * "Find in Folder" act on the folder holding it; an action its menu lacks does nothing.
   */
  function runOnSelected(action: EntryAction): void {
    const node = selectedEntry();
    if (!node) return;
    const folder = node.isDir ? node : findNode(ui().fileTree, folderOf(node.path));
    switch (action) {
      case 'new-file':
      case 'new-folder':
        if (folder) openFileAction(action === 'new-file' ? 'create-file' : 'create-folder', folder);
        return;
      case 'rename':
        openFileAction('rename', node);
        return;
      case 'delete':
        openDeleteConfirm(node);
        return;
      case 'copy-path':
        void copyPath(node);
        return;
      case 'reveal':
        if (!node.isDir) void revealNode(node);
        return;
      case 'open-folder':
        if (node.isDir) void openFolderFromMenu(node);
        return;
      case 'find-in-folder':
        focusWorkspaceSearch();
        return;
    }
  }

  /** The heading's path beside the title: the target folder relative to the workspace. */
  function dialogLocation(request: FileActionRequest): string {
    return relativeToRoot(request.targetPath, ui().workspace.rootPath);
  }

  return {
    showContextMenu,
    closeContextMenu,
    runTreeAction,
    openFileAction,
    setFileActionValue,
    closeFileAction,
    submitFileAction,
    openDeleteConfirm,
    closeDeleteConfirm,
    confirmDelete,
    focusWorkspaceSearch,
    closeTreeOverlays,
    copyPath,
    revealNode,
    openFolderFromMenu,
    dialogLocation,
    selectedEntry,
    runOnSelected,
  };
}

export type TreeActions = ReturnType<typeof createTreeActions>;
