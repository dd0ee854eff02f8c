// The native menu's items and the page's own keys, both read from the action list
// (actionTable.ts): a menu choice runs its action, and the keys the page catches
// itself are the keys the list gives those actions.
import { ACTIONS, actionById, platformKey, matchKey } from '../base/actionTable';
import { runAction } from './actions';
import { pageStore } from '../state/pageState';
import { closeAllOverlays } from './workbench';

/** Runs the action of a menu item id; ids without one are ignored. */
export function dispatchNativeCommand(id: string): void {
  // The host sends the "native." items this way ("settings" has an event of its own).
  const action = actionById.get(id);
  if (action?.menu && id.startsWith('native.')) runAction(id);
}

/** The actions whose menu key the page catches, with the key as this platform's menu shows it. */
const WINDOW_KEYS = ACTIONS.flatMap((action) => {
  const key = platformKey(action);
  return action.pageKey && action.enabled && key ? [{ id: action.id, key }] : [];
});

/** The window's key handler, run after the focused element had the key. */
export function handleWindowKeyDown(event: KeyboardEvent): void {
  if (event.key === 'Escape') {
    closeAllOverlays();
    return;
  }
  // Command and Control alike. A key with Alt held is left to the menu: on
  // macOS Option changes the key's character, so these keys never see it
  // there, while here Control+Alt+F would still read "f" and swallow the
  // menu's Replace key. No page key has Alt, and matching is exact.
  const hit = WINDOW_KEYS.find(({ key }) => matchKey(key, event) !== null);
  if (!hit) return;
  event.preventDefault();
  runAction(hit.id);
}

const KEYS_BEFORE_FOCUS = ACTIONS.flatMap((action) =>
  action.enabled ? action.keysBeforeFocus.map((key) => ({ id: action.id, key })) : [],
);

/**
 * The keys read before the focused element: the editor component binds
 * Control+PageUp and Control+PageDown to scrolling, and tab switching must
 * work wherever the focus is. While the unsaved-changes prompt is open they
 * are left to it, like every other key.
 */
export function handleTabKeys(event: KeyboardEvent): void {
  if (pageStore.getState().pendingClose !== null) return;
  for (const { id, key } of KEYS_BEFORE_FOCUS) {
    const digit = matchKey(key, event);
    if (digit === null) continue;
    event.preventDefault();
    event.stopPropagation();
    runAction(id, digit);
    return;
  }
}
