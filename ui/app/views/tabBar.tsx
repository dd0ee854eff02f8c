// The tab strip above the editor. A tab dragged sideways moves to the gap nearest the pointer,
// which a drop mark shows while the drag lasts; Escape ends a drag without moving anything.
import {
  useEffect,
  useRef,
  useState,
  type MouseEvent,
  type PointerEvent as ReactPointerEvent,
  type WheelEvent,
} from 'react';
import { zoomShown } from '../base/zoom';
import { documents } from '../services/services';
import { usePage } from '../state/pageState';
import { isDirty, useUi } from '../state/store';

/** A plain vertical wheel scrolls the strip sideways; it has nothing to scroll vertically. */
function scrollStrip(event: WheelEvent<HTMLDivElement>): void {
  if (event.shiftKey || event.ctrlKey || Math.abs(event.deltaX) >= Math.abs(event.deltaY)) return;
  const strip = event.currentTarget;
  // Lines and pages become pixels roughly as the browser scrolls them.
  const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? strip.clientWidth : 1;
  strip.scrollLeft += event.deltaY * unit;
}

/** How far the pointer moves with the button held before a press becomes a drag, in pixels. */
const DRAG_START = 5;

/**
 * The gap a tab dropped at `x` goes to, from 0 (before the first tab) to the number of tabs, with
 * the x of that gap: the gap between the two tabs whose middles are on either side of the pointer.
 */
export function dropGap(
  tabs: ReadonlyArray<Pick<DOMRect, 'left' | 'right' | 'width'>>,
  x: number,
): { gap: number; x: number } {
  for (let i = 0; i < tabs.length; i++) {
    if (x < tabs[i].left + tabs[i].width / 2) return { gap: i, x: tabs[i].left };
  }
  const last = tabs.at(-1);
  return { gap: tabs.length, x: last ? last.right : 0 };
}

/** The index a tab at `from` takes when dropped at `gap`: the gaps count the tab itself. */
export function indexForGap(from: number, gap: number): number {
  return gap > from ? gap - 1 : gap;
}

interface Drag {
  tabId: string;
  pointerId: number;
  startX: number;
  moving: boolean;
  gap: number;
  /** The drop mark's left edge, in the strip's scrolled content. */
  markLeft: number;
}

export function TabBar() {
  const tabs = useUi((state) => state.tabs);
  const activeTabId = useUi((state) => state.workspace.activeTabId);
  const setActiveTab = useUi((state) => state.setActiveTab);
  const keepTab = useUi((state) => state.keepTab);
  const strip = useRef<HTMLDivElement>(null);

  useEffect(() => {
    strip.current?.querySelector('.tab.active')?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }, [activeTabId, tabs.length]);
  const notices = usePage((state) => state.diskNotices);
  const moveTab = useUi((state) => state.moveTab);
  const zoom = useUi((state) => zoomShown(state.settings.zoom) / 100);
  const [drag, setDragState] = useState<Drag | null>(null);
  // The drag as the window's handlers see it between renders.
  const dragRef = useRef<Drag | null>(null);
  const setDrag = (next: Drag | null) => {
    dragRef.current = next;
    setDragState(next);
  };
  const tabsRef = useRef(tabs);
  tabsRef.current = tabs;
  const pressed = drag !== null;

  // While the button is held after a press on a tab, the window follows the pointer: the page keeps
  // getting its moves wherever it goes. No pointer capture, which left WebKitGTK without the next press.
  useEffect(() => {
    if (!pressed) return;
    const move = (event: PointerEvent) => {
      const current = dragRef.current;
      if (!current || current.pointerId !== event.pointerId || !strip.current) return;
      if (!current.moving && Math.abs(event.clientX - current.startX) < DRAG_START) return;
      const rects = [...strip.current.querySelectorAll<HTMLElement>('.tab')].map((tab) => tab.getBoundingClientRect());
      const { gap, x } = dropGap(rects, event.clientX);
      // Client pixels are the zoomed ones; the mark is placed in the strip's own.
      const markLeft = (x - strip.current.getBoundingClientRect().left) / zoom + strip.current.scrollLeft;
      if (current.moving && current.gap === gap && current.markLeft === markLeft) return;
      setDrag({ ...current, moving: true, gap, markLeft });
    };
    const release = (event: PointerEvent) => {
      const current = dragRef.current;
      if (!current || current.pointerId !== event.pointerId) return;
      setDrag(null);
      if (!current.moving || event.type !== 'pointerup') return;
      const from = tabsRef.current.findIndex((tab) => tab.id === current.tabId);
      if (from >= 0) moveTab(current.tabId, indexForGap(from, current.gap));
    };
    const cancel = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      // A drag ends here; Escape's other work (closing overlays) is for when nothing is dragged.
      if (dragRef.current?.moving) event.stopPropagation();
      setDrag(null);
    };
    window.addEventListener('pointermove', move, true);
    window.addEventListener('pointerup', release, true);
    window.addEventListener('pointercancel', release, true);
    window.addEventListener('keydown', cancel, true);
    return () => {
      window.removeEventListener('pointermove', move, true);
      window.removeEventListener('pointerup', release, true);
      window.removeEventListener('pointercancel', release, true);
      window.removeEventListener('keydown', cancel, true);
    };
  }, [pressed, zoom, moveTab]);

  const onPointerDown = (tabId: string) => (event: ReactPointerEvent<HTMLButtonElement>) => {
    if (event.button !== 0 || (event.target as Element).closest('.tab-close')) return;
    setDrag({ tabId, pointerId: event.pointerId, startX: event.clientX, moving: false, gap: -1, markLeft: 0 });
  };

  return (
    <div className={drag?.moving ? 'tabs dragging-tab' : 'tabs'} ref={strip} onWheel={scrollStrip}>
      {/* The list holds the tabs only; the new-file button follows it in the strip. */}
      <div className="tab-list" role="tablist" aria-label="Open documents">
        {tabs.map((tab) => {
          const classes = ['tab'];
          if (tab.id === activeTabId) classes.push('active');
          if (tab.preview && !isDirty(tab)) classes.push('preview');
          const deleted = tab.path !== '' && notices[tab.path] === 'deleted';
          if (deleted) classes.push('deleted-on-disk');
          if (drag?.moving && drag.tabId === tab.id) classes.push('dragged');
          const closeTab = (event: MouseEvent) => {
            event.stopPropagation();
            documents.requestCloseTab(tab.id);
          };
          return (
            <button
              key={tab.id}
              type="button"
              role="tab"
              aria-selected={tab.id === activeTabId}
              aria-label={isDirty(tab) ? `${tab.name}, unsaved changes` : tab.name}
              className={classes.join(' ')}
              title={deleted ? `${tab.path} (deleted on disk)` : tab.path || tab.name}
              onClick={() => setActiveTab(tab.id)}
              onPointerDown={onPointerDown(tab.id)}
              onDoubleClick={(event) => {
                if (!(event.target as Element).closest('.tab-close')) keepTab(tab.id);
              }}
              onMouseDown={(event) => {
                // No autoscroll on the middle button; its click closes the tab.
                if (event.button === 1) event.preventDefault();
              }}
              onAuxClick={(event) => {
                if (event.button === 1) {
                  event.preventDefault();
                  documents.requestCloseTab(tab.id);
                }
              }}
            >
              <span className="tab-label">{tab.name}</span>
              {isDirty(tab) && (
                <span className="tab-dirty" aria-hidden="true">
                  •
                </span>
              )}
              {/* The middle button and Ctrl+W close a tab without the pointer's mark. */}
              <span className="tab-close" onClick={closeTab} aria-hidden="true">
                ×
              </span>
            </button>
          );
        })}
      </div>
      {drag?.moving && <span className="tab-drop-mark" aria-hidden="true" style={{ left: drag.markLeft }} />}
      <button
        type="button"
        className="new-tab-button"
        title="New File"
        aria-label="New file"
        onClick={() => documents.newUntitledTab()}
      >
        <span aria-hidden="true">+</span>
      </button>
    </div>
  );
}
