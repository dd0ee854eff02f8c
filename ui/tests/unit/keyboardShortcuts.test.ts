// Help > Keyboard Shortcuts lists the keys of the action list as the platform's menu has them.
import { describe, expect, it } from 'vitest';
import { ACTIONS, keyList, platformKey } from '../../app/base/actionTable';
import { keyLabel, shortcutGroups } from '../../app/views/keyboardShortcuts';

const find = (entries: ReturnType<typeof keyList>, title: string) => entries.filter((entry) => entry.title === title);

describe('the keyboard shortcuts list', () => {
  it('holds every key an enabled action answers to, as this platform shows it', () => {
    for (const mac of [false, true]) {
      const listed = new Set(keyList(mac).flatMap((entry) => entry.keys.map((key) => `${entry.title}: ${key}`)));
      for (const action of ACTIONS.filter((a) => a.enabled)) {
        for (const key of [platformKey(action, mac), ...action.keysBeforeFocus].filter(Boolean)) {
          expect(listed.has(`${action.title}: ${key}`), `${action.id} ${key} (mac: ${mac})`).toBe(true);
        }
      }
    }
  });

  // A table of the places where Linux differs from the table, and where it does not.
  it.each([
    { title: 'Close Window', mac: false, expected: [{ menu: 'File', keys: ['Ctrl+Shift+W'] }] },
    { title: 'Close Window', mac: true, expected: [{ menu: 'File', keys: ['Cmd+W'] }] },
    { title: 'Settings...', mac: false, expected: [{ menu: 'Edit', keys: ['Cmd+,'] }] },
    { title: 'Settings...', mac: true, expected: [{ menu: 'Vellix Editor', keys: ['Cmd+,'] }] },
    { title: 'Quit Vellix Editor', mac: false, expected: [{ menu: 'File', keys: ['Cmd+Q'] }] },
    { title: 'Hide Vellix Editor', mac: false, expected: [] },
    { title: 'Hide Vellix Editor', mac: true, expected: [{ menu: 'Vellix Editor', keys: ['Cmd+H'] }] },
    { title: 'Find Previous', mac: false, expected: [{ menu: 'Find', keys: ['Shift+F3'] }] },
    { title: 'Next File', mac: false, expected: [{ menu: 'Goto', keys: ['Ctrl+PageDown', 'Ctrl+Tab'] }] },
    { title: 'Toggle Full Screen', mac: false, expected: [{ menu: 'View', keys: ['F11'] }] },
    { title: 'Go to Tab', mac: false, expected: [{ menu: null, keys: ['Alt+Digit'] }] },
  ])('$title (mac: $mac)', ({ title, mac, expected }) => {
    expect(find(keyList(mac), title).map(({ menu, keys }) => ({ menu, keys }))).toEqual(expected);
  });

  it('puts a moved item at the end of its new menu, where the menu shows it', () => {
    const edit = keyList(false).filter((entry) => entry.menu === 'Edit');
    expect(edit.at(-1)?.title).toBe('Settings...');
    const file = keyList(false).filter((entry) => entry.menu === 'File');
    expect(file.at(-1)?.title).toBe('Quit Vellix Editor');
  });

  it('groups the keys in menu order, a moved item under its new menu, the rest last', () => {
    const groups = shortcutGroups(keyList(false)).map((group) => group.menu);
    expect(groups[0]).toBe('File');
    expect(groups.at(-1)).toBe('Other');
    expect(new Set(groups).size).toBe(groups.length);
    expect(groups).not.toContain('Vellix Editor');
  });

  it.each([
    ['Cmd+Shift+O', 'Ctrl+Shift+O'],
    ['Ctrl+PageDown', 'Ctrl+PageDown'],
    ['Alt+Digit', 'Alt+1…9'],
    ['Ctrl+Cmd+Up', 'Ctrl+Up'],
    ['F3', 'F3'],
  ])('writes %s as %s off macOS', (key, label) => {
    expect(keyLabel(key)).toBe(label);
  });
});
