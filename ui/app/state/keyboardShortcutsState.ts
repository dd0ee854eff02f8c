// Whether Help > Keyboard Shortcuts is open, for the menu's action to open it and Escape to close it.
import { getUiState } from './store';

export function openKeyboardShortcuts(): void {
  getUiState().setShortcutsOpen(true);
}

export function closeKeyboardShortcuts(): void {
  getUiState().setShortcutsOpen(false);
}
