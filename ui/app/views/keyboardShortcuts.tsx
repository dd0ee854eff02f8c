// Help > Keyboard Shortcuts: every key of the action list, grouped by the menu that has it, as
// this platform's menu shows it. Opened by its menu item; Escape, the close
// button or a click beside it closes it.
import { useEffect, useRef } from 'react';
import { keyList, type KeyListEntry } from '../base/actionTable';
import { closeKeyboardShortcuts } from '../state/keyboardShortcutsState';
import { useUi } from '../state/store';
import { shortcutLabel } from '../services/palette';

/** The key as this platform writes it: "Ctrl+Cmd+Up" is Ctrl+Up off macOS, "Alt+Digit" the keys it stands for. */
export function keyLabel(key: string): string {
  const tokens = shortcutLabel(key).split('+');
  return [...new Set(tokens)].join('+').replace(/(^|\+)Digit$/, '$11…9');
}

/** The list's groups in menu order; actions without a menu item come last, under "Other". */
export function shortcutGroups(
  entries: readonly KeyListEntry[] = keyList(),
): { menu: string; entries: KeyListEntry[] }[] {
  const groups: { menu: string; entries: KeyListEntry[] }[] = [];
  for (const entry of entries) {
    const menu = entry.menu ?? 'Other';
    const group = groups.find((g) => g.menu === menu);
    if (group) group.entries.push(entry);
    else groups.push({ menu, entries: [entry] });
  }
  return groups;
}

export function KeyboardShortcuts() {
  const open = useUi((state) => state.isShortcutsOpen);
  const closeButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (open) closeButton.current?.focus();
  }, [open]);
  if (!open) return null;
  return (
    <div
      className="overlay keyboard-shortcuts-overlay"
      onMouseDown={(event) => event.target === event.currentTarget && closeKeyboardShortcuts()}
    >
      <section
        className="palette keyboard-shortcuts"
        role="dialog"
        aria-modal="true"
        aria-labelledby="keyboard-shortcuts-title"
        onKeyDown={(event) => {
          if (event.key !== 'Escape') return;
          event.preventDefault();
          closeKeyboardShortcuts();
        }}
      >
        <header className="keyboard-shortcuts-header">
          <h2 id="keyboard-shortcuts-title">Keyboard Shortcuts</h2>
          <button ref={closeButton} type="button" aria-label="Close" onClick={closeKeyboardShortcuts}>
            ×
          </button>
        </header>
        <div className="keyboard-shortcuts-list">
          {shortcutGroups().map((group) => (
            <table key={group.menu}>
              <caption>{group.menu}</caption>
              <tbody>
                {group.entries.map((entry, index) => (
                  <tr key={`${entry.title}-${index}`}>
                    <td>{entry.title}</td>
                    <td>
                      {entry.keys.map((key) => (
                        <kbd key={key}>{keyLabel(key)}</kbd>
                      ))}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          ))}
        </div>
      </section>
    </div>
  );
}
