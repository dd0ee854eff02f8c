// The action list's own checks: what the host's menu, the page's keys and the palette are read
// from must hold together, so that none of them can drift from another.
import { describe, expect, it } from 'vitest';
import { ACTIONS, actionById, matchKey, PALETTE_ACTIONS, platformKey, type KeyPress } from '../../app/base/actionTable';
import { RUNNERS } from '../../app/services/actions';
import { builtInCommands, type WorkbenchActions } from '../../app/services/palette';
import { treeUiStore } from '../../app/services/treeActions';

const press = (
  key: string,
  mods: { ctrl?: boolean; meta?: boolean; shift?: boolean; alt?: boolean } = {},
  code = '',
): KeyPress => ({
  key,
  code,
  ctrlKey: !!mods.ctrl,
  metaKey: !!mods.meta,
  shiftKey: !!mods.shift,
  altKey: !!mods.alt,
});

describe('the action list', () => {
  it('gives every enabled menu item, and every action without one, exactly one thing to run', () => {
    const problems: string[] = [];
    for (const action of ACTIONS) {
      const runs = [action.editorAction ? 'editor' : null, RUNNERS.has(action.id) ? 'runner' : null].filter(Boolean);
      if (action.enabled && runs.length !== 1) problems.push(`${action.id} runs ${runs.length} things`);
      if (!action.enabled && runs.length !== 0) problems.push(`disabled ${action.id} runs something`);
    }
    expect(problems).toEqual([]);
  });

  it('has no runner that no enabled action uses', () => {
    const orphans = [...RUNNERS.keys()].filter(
      (id) => !actionById.get(id)?.enabled || actionById.get(id)?.editorAction,
    );
    expect(orphans).toEqual([]);
  });

  it("has the menu bar's 41 enabled own items, which the host forwards to the page", () => {
    const enabled = ACTIONS.filter((action) => action.menu && action.enabled);
    expect(enabled).toHaveLength(41);
    expect(enabled.filter((action) => action.id !== 'settings' && !action.id.startsWith('native.'))).toEqual([]);
  });

  it("shows each palette entry's hint as the key its menu item shows, on macOS and elsewhere", () => {
    // With a selected tree entry, so that its actions are listed too.
    treeUiStore.getState().selectTreeEntry('/w');
    const commands = builtInCommands({} as WorkbenchActions);
    treeUiStore.getState().selectTreeEntry(null);
    expect(commands.map((command) => command.id)).toEqual(PALETTE_ACTIONS.map((action) => action.palette!.id));
    for (const [index, action] of PALETTE_ACTIONS.entries()) {
      expect(commands[index].title, action.id).toBe(action.title);
      expect(commands[index].shortcut ?? null, action.id).toBe(platformKey(action, false));
    }
    // Where Linux changes a key, the palette follows it.
    const remapped = ACTIONS.find((action) => action.linuxKey)!;
    expect(platformKey(remapped, false)).toBe(remapped.linuxKey);
    expect(platformKey(remapped, true)).toBe(remapped.key);
  });

  it('numbers the palette entries 1 to n, each with its own palette id', () => {
    expect(PALETTE_ACTIONS.map((action) => action.palette!.position)).toEqual(PALETTE_ACTIONS.map((_, i) => i + 1));
    const ids = PALETTE_ACTIONS.map((action) => action.palette!.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  // Every key the page reads itself, pressed the ways a person can: each press reaches one action.
  it('gives no two actions a key the page reads for the same press', () => {
    const pageKeys = ACTIONS.flatMap((action) => [
      ...(action.pageKey ? [[action.id, platformKey(action, false)!] as const] : []),
      ...action.keysBeforeFocus.map((key) => [action.id, key] as const),
    ]);
    const presses: KeyPress[] = [];
    for (const key of ['p', 's', 'S', 'o', 'O', ',', 'f', 'F', 'Tab', 'PageUp', 'PageDown', '1', '2', '9']) {
      for (const ctrl of [false, true])
        for (const meta of [false, true])
          for (const shift of [false, true])
            for (const alt of [false, true])
              presses.push(press(key, { ctrl, meta, shift, alt }, /\d/.test(key) ? `Digit${key}` : key));
    }
    const clashes: string[] = [];
    for (const p of presses) {
      const takers = new Set(pageKeys.filter(([, key]) => matchKey(key, p) !== null).map(([id]) => id));
      if (takers.size > 1) clashes.push(`${JSON.stringify(p)}: ${[...takers].join(', ')}`);
    }
    expect(clashes).toEqual([]);
    // A bare key would be taken from every text field.
    for (const [id, key] of pageKeys) expect(key, id).toMatch(/^(Cmd|Ctrl|Alt)\+|^(Shift\+)?F\d+$/);
  });
});

describe('matching a key press', () => {
  it.each<[string, KeyPress, number | null]>([
    ['Cmd+S', press('s', { ctrl: true }), 0],
    ['Cmd+S', press('s', { meta: true }), 0],
    ['Cmd+S', press('s', { ctrl: true, meta: true }), 0],
    ['Cmd+S', press('S', { ctrl: true, shift: true }), null],
    ['Cmd+Shift+S', press('S', { ctrl: true, shift: true }), 0],
    ['Cmd+S', press('s'), null],
    // Alt belongs to the menu's keys (Control+Alt+F is Replace).
    ['Cmd+F', press('f', { ctrl: true, alt: true }), null],
    ['Cmd+,', press(',', { ctrl: true }), 0],
    ['Ctrl+Tab', press('Tab', { ctrl: true }, 'Tab'), 0],
    ['Ctrl+Tab', press('Tab', { meta: true }, 'Tab'), null],
    ['Ctrl+Tab', press('Tab', { ctrl: true, meta: true }, 'Tab'), null],
    // WebKitGTK's Control+Shift+Tab (ISO_Left_Tab).
    ['Ctrl+Shift+Tab', press('Unidentified', { ctrl: true, shift: true }, 'Tab'), 0],
    ['Ctrl+Tab', press('Unidentified', { ctrl: true, shift: true }, 'Tab'), null],
    ['Ctrl+PageDown', press('PageDown', { ctrl: true }, 'PageDown'), 0],
    ['Ctrl+PageDown', press('PageDown', { ctrl: true, shift: true }, 'PageDown'), null],
    // By the key's place: a layout whose digits need Shift gives another character.
    ['Alt+Digit', press('é', { alt: true }, 'Digit2'), 2],
    ['Alt+Digit', press('9', { alt: true }, 'Digit9'), 9],
    ['Alt+Digit', press('0', { alt: true }, 'Digit0'), null],
    ['Alt+Digit', press('2', { alt: true, shift: true }, 'Digit2'), null],
    ['Alt+Digit', press('2', { alt: true, ctrl: true }, 'Digit2'), null],
    ['Alt+Digit', press('2', { alt: true }, 'Numpad2'), null],
  ])('%s and %j give %s', (key, event, expected) => {
    expect(matchKey(key, event)).toBe(expected);
  });
});
