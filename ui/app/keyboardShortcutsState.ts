// Whether Help > Keyboard Shortcuts is open, for the menu's action to open it and Escape to close it.
import { createStore } from 'zustand/vanilla';

export const shortcutsStore = createStore<{ open: boolean }>(() => ({ open: false }));

export function openKeyboardShortcuts(): void {
  shortcutsStore.setState({ open: true });
}

export function closeKeyboardShortcuts(): void {
  if (shortcutsStore.getState().open) shortcutsStore.setState({ open: false });
}
