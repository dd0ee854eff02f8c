// Opening, restoring and refreshing the workspace folder. The sidebar's
// views are built on these.
import type { StoreApi } from 'zustand/vanilla';
import { withOpenedFolder } from '../base/settingsModel';
import * as host from '../base/hostClient';
import type { FileNode, UiStore } from '../state/store';

export interface WorkspaceDeps {
  store: StoreApi<UiStore>;
  listDir: typeof host.listDir;
  openDialog: typeof host.openDialog;
  showBanner: (message: string) => void;
  clearBanner: () => void;
}

export function createWorkspaceOps(deps: WorkspaceDeps) {
  const state = () => deps.store.getState();

  /** Makes `path`, already listed as `tree`, the workspace. */
  function showFolder(path: string, tree: FileNode): void {
    state().setFileTree(tree);
    state().updateWorkspaceState(path, [path]);
    state().setSettings(withOpenedFolder(state().settings, path));
  }

  /** Makes `path` the workspace; a listing failure goes to the caller. */
  async function openFolder(path: string): Promise<void> {
    showFolder(path, await deps.listDir(path));
  }

  async function restoreWorkspace(rootPath: string, expandedNodes: string[]): Promise<void> {
    try {
      const tree = await deps.listDir(rootPath);
      // A folder opened by the user while the listing ran stays the workspace.
      if (state().workspace.rootPath !== null) return;
      state().setFileTree(tree);
      state().updateWorkspaceState(rootPath, expandedNodes.length ? expandedNodes : [rootPath]);
      deps.clearBanner();
    } catch (error) {
      deps.showBanner(`Could not restore workspace: ${host.errorText(error)}`);
    }
  }

  /** Lists the current root again; keeps the expanded folders. */
  async function refreshWorkspace(): Promise<void> {
    const root = state().workspace.rootPath;
    if (root === null) return;
    try {
      const tree = await deps.listDir(root);
      if (state().workspace.rootPath === root) state().setFileTree(tree);
    } catch (error) {
      deps.showBanner(`Could not refresh workspace: ${host.errorText(error)}`);
    }
  }

  async function openFolderPicker(): Promise<void> {
    let path: string | null;
    try {
      path = await deps.openDialog({ directory: true });
    } catch (error) {
      deps.showBanner(host.errorText(error));
      return;
    }
    if (path === null) return;
    // A folder that cannot be listed leaves everything as it was.
    await openFolder(path).catch(() => {});
  }

  return { openFolder, showFolder, restoreWorkspace, refreshWorkspace, openFolderPicker };
}

export type WorkspaceOps = ReturnType<typeof createWorkspaceOps>;
