// The workspace tree's overlays: the context menu of a folder or file, the
// create/rename dialog and the delete confirmation.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent,
  type RefObject,
} from 'react';
import { useFocusTrap } from '../base/focusTrap';
import { revealLabel } from '../base/platformWords';
import { treeActions } from '../services/services';
import { dialogTexts, useTreeUi, type ContextMenuRequest } from '../services/treeActions';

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
    <button type="button" role="menuitem" tabIndex={-1} className="context-menu-item" onClick={onChoose}>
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
      <hr role="separator" />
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

/**
 * The open menu has the focus on its first item, so that a menu opened from the keyboard is used
 * from it; when it closes, the focus goes back where it was unless something else (a dialog the
 * item opened, a click elsewhere) took it.
 */
function useMenuFocus(element: RefObject<HTMLDivElement | null>, menu: ContextMenuRequest | null): void {
  useLayoutEffect(() => {
    const container = element.current;
    if (!menu || !container) return;
    const returnTo = document.activeElement;
    container.querySelector<HTMLElement>('[role="menuitem"]')?.focus({ preventScroll: true });
    return () => {
      const focus = document.activeElement;
      const lost = focus === null || focus === document.body || container.contains(focus);
      if (lost && returnTo instanceof HTMLElement && returnTo.isConnected) returnTo.focus({ preventScroll: true });
    };
  }, [element, menu]);
}

/** Up and down go round the menu's items, Home and End to the first and last; Tab closes it. */
function moveInMenu(event: ReactKeyboardEvent<HTMLDivElement>): void {
  if (event.key === 'Tab') {
    event.preventDefault();
    treeActions.closeContextMenu();
    return;
  }
  const items = [...event.currentTarget.querySelectorAll<HTMLElement>('[role="menuitem"]')];
  const at = items.indexOf(document.activeElement as HTMLElement);
  const next =
    event.key === 'ArrowDown'
      ? (at + 1) % items.length
      : event.key === 'ArrowUp'
        ? (at - 1 + items.length) % items.length
        : event.key === 'Home'
          ? 0
          : event.key === 'End'
            ? items.length - 1
            : -1;
  if (next < 0 || items.length === 0) return;
  event.preventDefault();
  items[next].focus();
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
  const element = useRef<HTMLDivElement>(null);
  useMenuFocus(element, menu);
  if (!menu) return null;

  return (
    <div
      ref={element}
      className="workspace-context-menu"
      role="menu"
      aria-label={menu.node.name}
      style={{ left: menu.x, top: menu.y }}
      onKeyDown={moveInMenu}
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
  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog, request !== null);
  if (!request) return null;
  const texts = dialogTexts(request.mode);

  return (
    <div className="file-action-overlay" onClick={() => treeActions.closeFileAction()}>
      <div
        ref={dialog}
        className="file-action-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="file-action-title"
        onClick={stop}
      >
        {/* Laid out as the dialog's own children: the form only gives Enter its submit. */}
        <form
          className="file-action-form"
          onSubmit={(event) => {
            event.preventDefault();
            void treeActions.submitFileAction();
          }}
        >
          <div className="file-action-heading">
            <strong id="file-action-title" className="file-action-title">
              {request.title}
            </strong>
            <span className="file-action-location">{treeActions.dialogLocation(request)}</span>
          </div>
          <input
            className="file-action-input"
            data-initial-focus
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
    </div>
  );
}

export function DeleteConfirmation() {
  const request = useTreeUi((state) => state.deleteRequest);
  const busy = useTreeUi((state) => state.busy);
  useEscape(request !== null, treeActions.closeDeleteConfirm);
  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog, request !== null);
  if (!request) return null;
  const { node } = request;

  return (
    <div className="modal-overlay" onClick={() => treeActions.closeDeleteConfirm()}>
      <div
        ref={dialog}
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
          <button
            type="button"
            className="confirm-danger"
            disabled={busy}
            onClick={() => void treeActions.confirmDelete()}
          >
            Delete
          </button>
          {/* The safe answer has the focus, so Enter never deletes by accident. */}
          <button type="button" data-initial-focus onClick={() => treeActions.closeDeleteConfirm()}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
