// F6 and Shift+F6 move the focus between the window's parts, in the order they are drawn: the
// sidebar, the tabs, the editor (or the welcome screen) and the status bar. Each part is entered
// where its own keys work from: the tree's selected row, the active tab, the editor's text.
import { getEditorHandle } from '../state/editorBridge';
import { isFocusHeld, tabbableIn } from '../base/focusTrap';

interface Region {
  /** The part's element, found from the focused element to tell which part has the focus. */
  container: () => HTMLElement | null;
  /** Focuses the part; false when it has nothing to take the focus. */
  enter: () => boolean;
}

function focusFirst(element: HTMLElement | null | undefined): boolean {
  if (!element) return false;
  element.focus({ preventScroll: false });
  return document.activeElement === element;
}

const REGIONS: readonly Region[] = [
  {
    container: () => document.querySelector<HTMLElement>('.sidebar, .sidebar-rail'),
    enter: () => {
      const sidebar = document.querySelector<HTMLElement>('.sidebar, .sidebar-rail');
      if (!sidebar) return false;
      if (sidebar.matches('button')) return focusFirst(sidebar);
      return focusFirst(
        sidebar.querySelector<HTMLElement>('[role="treeitem"][tabindex="0"]') ?? tabbableIn(sidebar)[0],
      );
    },
  },
  {
    container: () => document.querySelector<HTMLElement>('.tabs'),
    enter: () =>
      focusFirst(
        document.querySelector<HTMLElement>('.tabs .tab.active') ?? document.querySelector<HTMLElement>('.tabs button'),
      ),
  },
  {
    container: () => document.querySelector<HTMLElement>('.editor-body'),
    enter: () => {
      const body = document.querySelector<HTMLElement>('.editor-body');
      const editor = getEditorHandle();
      if (editor && editor.shownTabId() !== null) {
        editor.focus();
        return true;
      }
      return body ? focusFirst(tabbableIn(body)[0]) : false;
    },
  },
  {
    container: () => document.querySelector<HTMLElement>('.status-bar'),
    enter: () => focusFirst(document.querySelector<HTMLElement>('.status-bar')),
  },
];

/** Moves the focus to the next part (`step` 1) or the one before (-1); nothing while a dialog holds the keys. */
export function cycleFocusRegion(step: 1 | -1): void {
  if (isFocusHeld()) return;
  const focused = document.activeElement;
  const current = REGIONS.findIndex((region) => {
    const container = region.container();
    return container !== null && focused !== null && container.contains(focused);
  });
  // From outside every part, F6 starts at the first and Shift+F6 at the last.
  const start = current < 0 ? (step === 1 ? -1 : REGIONS.length) : current;
  for (let moved = 1; moved <= REGIONS.length; moved++) {
    const index = (((start + step * moved) % REGIONS.length) + REGIONS.length) % REGIONS.length;
    if (index === current) return;
    if (REGIONS[index].enter()) return;
  }
}
