// The page's long-lived services, as the views and the other services reach them. Nothing here
// builds one: the composition root (main.tsx) builds and wires them all, then provides them here
// before the first view renders. The functions below reach a service when called, so a module
// may take them as values while the page is still being put together.
import type { GitHub } from './github';
import type { DiskSync } from './diskSync';
import type { Documents } from './documents';
import type { Journal } from './recovery';
import type { ClosedTabs } from './session';
import type { TreeActions } from './treeActions';
import type { WorkspaceOps } from './workspace';
import type { WorkspaceSearch } from './workspaceSearch';

export interface Services {
  documents: Documents;
  diskSync: DiskSync;
  journal: Journal;
  workspace: WorkspaceOps;
  treeActions: TreeActions;
  github: GitHub;
  workspaceSearch: WorkspaceSearch;
  /** Optional for test pages that never reopen a tab. */
  closedTabs?: ClosedTabs;
}

export let documents: Documents;
export let diskSync: DiskSync;
export let journal: Journal;
export let workspace: WorkspaceOps;
export let treeActions: TreeActions;
export let github: GitHub;
export let workspaceSearch: WorkspaceSearch;
export let closedTabs: ClosedTabs | undefined;

/** Called by the composition root, and by tests that wire a page of their own. */
export function provideServices(services: Services): void {
  ({ documents, diskSync, journal, workspace, treeActions, github, workspaceSearch, closedTabs } = services);
}

export const reopenClosedTab = (): Promise<boolean> => closedTabs?.reopen() ?? Promise.resolve(false);
export const openFolderPicker = (): Promise<void> => workspace.openFolderPicker();
export const refreshWorkspace = (): Promise<void> => workspace.refreshWorkspace();
/** For the menu commands and the palette: "Find in Files...". */
export const focusWorkspaceSearch = (): void => treeActions.focusWorkspaceSearch();
/** For the page's Escape key: closes the tree's menu and dialogs. */
export const closeTreeOverlays = (): void => treeActions.closeTreeOverlays();
