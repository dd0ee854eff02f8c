// A modal part of the page (a dialog, the settings drawer, the palette) holds the keyboard while it
// is open: the focus moves into it, Tab and Shift+Tab go round its controls, everything else on the
// page is inert (no focus, no clicks, no typing), and the focus goes back where it was when it
// closes. Without this, keys pressed "in" an open drawer reach the editor behind it and edit the
// document. Only the newest open one holds: one opened above another (a prompt over the drawer)
// makes the one below inert too, until it closes again.
import { useLayoutEffect, type RefObject } from 'react';

/**
 * Sent on the document, with the element as its detail, when the focus was to go back to an
 * element the dialog's action removed (a renamed or deleted row): its part of the page can give
 * the focus to what took its place.
 */
export const FOCUS_RETURN_LOST = 'vellix:focus-return-lost';

/** Marks the control that takes the focus when its dialog opens (else the first one does). */
export const INITIAL_FOCUS_ATTRIBUTE = 'data-initial-focus';

const TABBABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]',
  '[contenteditable="true"]',
].join(',');

/** The controls Tab reaches inside `container`, in document order. */
export function tabbableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (element) => element.tabIndex >= 0 && !element.closest('[inert]') && element.getClientRects().length > 0,
  );
}

interface Trap {
  container: HTMLElement;
  /** Where the focus was when the trap was set. */
  returnTo: Element | null;
}

const traps: Trap[] = [];
/** Takes the focus once the last trap is released, in place of where the focus was before. */
let afterTraps: (() => void) | null = null;

/**
 * Gives the focus to what `focus` focuses: now, or, while a dialog holds the keyboard, once the
 * last one closes (a file opened from the palette shows in the editor, which then has the keys,
 * not the control that had the focus before the palette opened).
 */
export function focusWhenFree(focus: () => void): void {
  if (traps.length === 0) focus();
  else afterTraps = focus;
}
/** True while a dialog, the drawer or the palette holds the keyboard. */
export function isFocusHeld(): boolean {
  return traps.length > 0;
}

/** The elements this module made inert, so that it never clears an `inert` the page set itself. */
const madeInert = new Set<Element>();

/** Everything beside the path from the newest trap up to the body becomes inert; nothing else. */
function applyInert(): void {
  const wanted = new Set<Element>();
  const top = traps.at(-1);
  if (top) {
    for (let node: Element = top.container; node.parentElement && node !== document.body; node = node.parentElement) {
      for (const sibling of node.parentElement.children) if (sibling !== node) wanted.add(sibling);
    }
  }
  for (const element of madeInert) {
    if (wanted.has(element)) continue;
    element.removeAttribute('inert');
    madeInert.delete(element);
  }
  for (const element of wanted) {
    if (madeInert.has(element) || element.hasAttribute('inert')) continue;
    element.setAttribute('inert', '');
    madeInert.add(element);
  }
}

function focusInto(container: HTMLElement): void {
  if (container.contains(document.activeElement)) return;
  const initial = container.querySelector<HTMLElement>(`[${INITIAL_FOCUS_ATTRIBUTE}]`);
  const target = initial ?? tabbableIn(container)[0] ?? container;
  if (target === container && container.tabIndex < 0 && !container.hasAttribute('tabindex')) container.tabIndex = -1;
  target.focus({ preventScroll: true });
}

/** Tab and Shift+Tab go round the trap's controls and never leave it. */
function onKeyDown(event: KeyboardEvent): void {
  if (event.key !== 'Tab' || event.ctrlKey || event.altKey || event.metaKey) return;
  const top = traps.at(-1);
  if (!top) return;
  const controls = tabbableIn(top.container);
  event.preventDefault();
  if (controls.length === 0) {
    top.container.focus({ preventScroll: true });
    return;
  }
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const step = event.shiftKey ? -1 : 1;
  const next = at < 0 ? (event.shiftKey ? controls.length - 1 : 0) : (at + step + controls.length) % controls.length;
  controls[next].focus();
}

/** A focus that escaped anyway (the host, a late focus call) is brought back in. */
function onFocusIn(event: FocusEvent): void {
  const top = traps.at(-1);
  if (top && event.target instanceof Node && !top.container.contains(event.target)) focusInto(top.container);
}

/** Holds the keyboard inside `container` until the returned release is called. */
export function trapFocus(container: HTMLElement): () => void {
  const trap: Trap = { container, returnTo: document.activeElement };
  if (traps.length === 0) {
    document.addEventListener('keydown', onKeyDown, true);
    document.addEventListener('focusin', onFocusIn, true);
  }
  traps.push(trap);
  applyInert();
  focusInto(container);
  return () => {
    const index = traps.indexOf(trap);
    if (index < 0) return;
    const wasTop = index === traps.length - 1;
    traps.splice(index, 1);
    // A trap set above this one had its own "before": the focus that was in this one. It goes
    // back to where this one came from instead.
    if (!wasTop && traps[index]?.returnTo && container.contains(traps[index].returnTo))
      traps[index].returnTo = trap.returnTo;
    applyInert();
    if (traps.length === 0) {
      document.removeEventListener('keydown', onKeyDown, true);
      document.removeEventListener('focusin', onFocusIn, true);
    }
    if (!wasTop) return;
    const below = traps.at(-1);
    if (!below && afterTraps) {
      const focus = afterTraps;
      afterTraps = null;
      focus();
      return;
    }
    const back = trap.returnTo;
    if (back instanceof HTMLElement && back.isConnected && !back.closest('[inert]'))
      back.focus({ preventScroll: true });
    else if (below) focusInto(below.container);
    else if (back) document.dispatchEvent(new CustomEvent<Element>(FOCUS_RETURN_LOST, { detail: back }));
  };
}

/** Traps the focus in the element of `ref` while it is mounted and `active`. */
export function useFocusTrap(ref: RefObject<HTMLElement | null>, active = true): void {
  // A layout effect: the focus is inside before the next key press is handled.
  useLayoutEffect(() => {
    const container = ref.current;
    if (!active || !container) return;
    return trapFocus(container);
  }, [ref, active]);
}
