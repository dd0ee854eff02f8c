// The tree's tooltip, drawn by the page rather than left to the web view: a
// native tooltip stays up over the tree's own context menu (the pointer has
// not moved, so the web view never takes it down) and over dialogs. This one
// shows the hovered row's path after a pause, and never while a menu, a
// dialog or the palette is open, or while the window is in the background.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { pageStore } from '../state/pageState';
import { uiStore } from '../state/store';
import { treeUiStore } from '../services/treeActions';

export const TOOLTIP_DELAY_MS = 600;

/** True while something the tooltip must never cover is open. */
export function overlayOpen(): boolean {
  const tree = treeUiStore.getState();
  const ui = uiStore.getState();
  return (
    tree.contextMenu !== null ||
    tree.fileAction !== null ||
    tree.deleteRequest !== null ||
    pageStore.getState().pendingClose !== null ||
    ui.isPaletteOpen ||
    ui.isSettingsOpen
  );
}

interface Tip {
  text: string;
  x: number;
  y: number;
}

const rowOf = (target: EventTarget | null) =>
  target instanceof Element ? target.closest<HTMLElement>('.workspace-tree .tree-node[data-path]') : null;

export function TreeTooltip() {
  const [tip, setTip] = useState<Tip | null>(null);
  // Any overlay that opens takes the tooltip down at once.
  const blocked = useStore(
    treeUiStore,
    (tree) => tree.contextMenu !== null || tree.fileAction !== null || tree.deleteRequest !== null,
  );

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let row: HTMLElement | null = null;
    let showing = false;
    // Called on every key and click, so it does nothing unless a tooltip is up or on its way.
    const hide = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      if (showing) setTip(null);
      showing = false;
    };
    const over = (event: MouseEvent) => {
      const next = rowOf(event.target);
      if (next === row) return;
      hide();
      row = next;
      if (!row) return;
      const shown = row;
      timer = setTimeout(() => {
        timer = null;
        if (overlayOpen() || !document.hasFocus() || !shown.isConnected) return;
        const box = shown.getBoundingClientRect();
        showing = true;
        setTip({ text: shown.dataset.path ?? '', x: box.left + 12, y: box.bottom + 4 });
      }, TOOLTIP_DELAY_MS);
    };
    const leave = () => {
      row = null;
      hide();
    };
    const events: Array<[EventTarget, string, EventListener]> = [
      [document, 'mouseover', over as EventListener],
      [document.documentElement, 'mouseleave', leave],
      [document, 'mousedown', leave],
      [document, 'contextmenu', leave],
      [document, 'keydown', leave],
      [document, 'wheel', leave],
      [window, 'blur', leave],
    ];
    for (const [target, name, handler] of events) target.addEventListener(name, handler, true);
    const unsubscribe = [uiStore, pageStore].map((store) => store.subscribe(() => overlayOpen() && leave()));
    return () => {
      hide();
      for (const [target, name, handler] of events) target.removeEventListener(name, handler, true);
      unsubscribe.forEach((stop) => stop());
    };
  }, []);

  if (!tip || blocked) return null;
  return (
    <div className="tree-tooltip" role="tooltip" style={{ left: tip.x, top: tip.y }}>
      {tip.text}
    </div>
  );
}
