// Paths handed to the editor from outside the page (its command line, a later start, a drop from
// a file manager) arrive as one host event carrying absolute paths.
import * as host from '../base/hostClient';
import type { FileNode } from '../state/store';

export const OPEN_PATHS_EVENT = 'native-open-paths';

export interface OpenPathsDeps {
  /** Lists a folder; a file lists as itself, not a folder. */
  listDir: (path: string) => Promise<FileNode>;
  showFolder: (path: string, tree: FileNode) => void;
  openFile: (path: string, options: { preview?: boolean; reportMissing?: boolean }) => Promise<unknown>;
  bannerMessage: () => string | null;
  showBanner: (message: string) => void;
}

export function createOpenPaths(deps: OpenPathsDeps) {
  /**
   * A path that lists as a folder becomes the workspace (of several, the last one); every other
   * path opens in a pinned tab in the order given, so the last one is active. A path that cannot
   * be opened (missing, unreadable) leaves its error in the banner, even when a later one opens.
   */
  async function openPaths(payload: unknown): Promise<void> {
    if (!Array.isArray(payload)) return;
    const paths = payload.filter((path): path is string => typeof path === 'string');
    const listed = await Promise.all(
      paths.map((path) =>
        deps.listDir(path).then(
          (tree) => ({ path, tree: tree.isDir ? tree : null }),
          () => ({ path, tree: null }),
        ),
      ),
    );
    let folder: { path: string; tree: FileNode } | null = null;
    for (const entry of listed) if (entry.tree) folder = { path: entry.path, tree: entry.tree };
    if (folder) deps.showFolder(folder.path, folder.tree);

    let failure: string | null = null;
    for (const { path, tree } of listed) {
      if (tree) continue;
      const before = deps.bannerMessage();
      await deps.openFile(path, { preview: false, reportMissing: true });
      // Opening a later file clears the banner; the first failure must stay visible.
      const message = deps.bannerMessage();
      if (message !== null && message !== before && failure === null) failure = message;
    }
    if (failure !== null && deps.bannerMessage() === null) deps.showBanner(failure);
  }

  return { openPaths };
}

export function subscribeOpenPaths(openPaths: (payload: unknown) => Promise<void>, ready: Promise<unknown>) {
  // Settings load first, so that the folder and the files opened land in the loaded record.
  return host.subscribe(OPEN_PATHS_EVENT, (payload) => {
    void ready.catch(() => {}).then(() => openPaths(payload));
  });
}
