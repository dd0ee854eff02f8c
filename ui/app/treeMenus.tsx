// The workspace tree's overlays: the context menu of a folder or file, the
// create/rename dialog and the delete confirmation.
import { useEffect, type MouseEvent } from 'react';
import { revealLabel } from './platformWords';
import { treeActions } from './services';
import { dialogTexts, useTreeUi, type ContextMenuRequest } from './treeActions';

const stop = (event: MouseEvent) => event.stopPropagation();

/** Runs `onEscape` on the Escape key while the calling overlay is shown. */
function useEscape(active: boolean, onEscape: () => void): void {
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onEscape();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, onEscape]);
}

function MenuItem({ label, onChoose }: { label: string; onChoose: () => void }) {
  return (
    <button type="button" role="menuitem" className="context-menu-item" onClick={onChoose}>
      {label}
    </button>
  );
}

function FolderItems({ menu }: { menu: ContextMenuRequest }) {
  const { node } = menu;
  return (
    <>
      <MenuItem label="New File" onChoose={() => treeActions.openFileAction('create-file', node)} />
      <MenuItem label="Rename..." onChoose={() => treeActions.openFileAction('rename', node)} />
      <MenuItem label="Open Folder..." onChoose={() => void treeActions.openFolderFromMenu(node)} />
      <MenuItem label="Copy Path" onChoose={() => void treeActions.copyPath(node)} />
      <hr />
      <MenuItem label="New Folder..." onChoose={() => treeActions.openFileAction('create-folder', node)} />
      <MenuItem label="Delete Folder" onChoose={() => treeActions.openDeleteConfirm(node)} />
      <MenuItem label="Find in Folder..." onChoose={() => treeActions.focusWorkspaceSearch()} />
    </>
  );
}

function FileItems({ menu }: { menu: ContextMenuRequest }) {
  const { node } = menu;
  return (
    <>
      <MenuItem label="Rename..." onChoose={() => treeActions.openFileAction('rename', node)} />
      <MenuItem label="Delete File" onChoose={() => treeActions.openDeleteConfirm(node)} />
      <MenuItem label={revealLabel()} onChoose={() => void treeActions.revealNode(node)} />
      <MenuItem label="Copy Path" onChoose={() => void treeActions.copyPath(node)} />
    </>
  );
}

export function WorkspaceContextMenu() {
  const menu = useTreeUi((state) => state.contextMenu);
  const open = menu !== null;
  useEscape(open, treeActions.closeContextMenu);
  useEffect(() => {
    if (!open) return;
    // Clicks inside the menu stop before reaching the window; any other closes it.
    const close = () => treeActions.closeContextMenu();
    window.addEventListener('click', close);
    window.addEventListener('contextmenu', close);
    window.addEventListener('resize', close);
    return () => {
      window.removeEventListener('click', close);
      window.removeEventListener('contextmenu', close);
      window.removeEventListener('resize', close);
    };
  }, [open]);
  if (!menu) return null;

  return (
    <div
      className="workspace-context-menu"
      role="menu"
      style={{ left: menu.x, top: menu.y }}
      onClick={stop}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
    >
      {menu.kind === 'folder' ? <FolderItems menu={menu} /> : <FileItems menu={menu} />}
    </div>
  );
}

export function FileActionDialog() {
  const request = useTreeUi((state) => state.fileAction);
  const busy = useTreeUi((state) => state.busy);
  useEscape(request !== null, treeActions.closeFileAction);
  if (!request) return null;
  const texts = dialogTexts(request.mode);

  return (
    <div className="file-action-overlay" onClick={() => treeActions.closeFileAction()}>
      <form
        className="file-action-dialog"
        onClick={stop}
        onSubmit={(event) => {
          event.preventDefault();
          void treeActions.submitFileAction();
        }}
      >
        <div className="file-action-heading">
          <strong className="file-action-title">{request.title}</strong>
          <span className="file-action-location">{treeActions.dialogLocation(request)}</span>
        </div>
        <input
          className="file-action-input"
          autoFocus
          spellCheck={false}
          aria-label={request.title}
          placeholder={texts.placeholder}
          value={request.value}
          onChange={(event) => treeActions.setFileActionValue(event.target.value)}
        />
        <div className="file-action-buttons">
          <button type="button" onClick={() => treeActions.closeFileAction()}>
            Cancel
          </button>
          <button type="submit" className="file-action-submit" disabled={busy}>
            {texts.submit}
          </button>
        </div>
      </form>
    </div>
  );
}

export function DeleteConfirmation() {
  const request = useTreeUi((state) => state.deleteRequest);
  const busy = useTreeUi((state) => state.busy);
  useEscape(request !== null, treeActions.closeDeleteConfirm);
  if (!request) return null;
  const { node } = request;

  return (
    <div className="modal-overlay" onClick={() => treeActions.closeDeleteConfirm()}>
      <div
        className="confirm-dialog delete-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="delete-title"
        onClick={stop}
      >
        <h2 id="delete-title">{`Delete ${node.isDir ? 'folder' : 'file'} "${node.name}"?`}</h2>
        <p>
          {node.isDir
            ? 'This folder and everything inside it will be permanently deleted.'
            : 'This file will be permanently deleted.'}
        </p>
        <div className="confirm-buttons">
          <button type="button" className="confirm-danger" disabled={busy} onClick={() => void treeActions.confirmDelete()}>
            Delete
          </button>
          {/* The safe answer has the focus, so Enter never deletes by accident. */}
          <button type="button" autoFocus onClick={() => treeActions.closeDeleteConfirm()}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
