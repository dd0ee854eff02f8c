// The user actions as the page sees them, read from contract/actions.json: the one list from which
// the host's menu bar is generated too. Each action has its id, title, place in the menu, key, the
// keys the page catches itself and its command palette entry there; what it runs is attached by id
// in actions.ts. Nothing here is written a second time.
import table from '../../../contract/actions.json';

interface PaletteData {
  id?: string;
  position: number;
  keywords: string[];
  /** 'treeEntry': listed only while the workspace tree has a selected entry. */
  when?: 'treeEntry';
}

interface OwnItemData {
  id: string;
  title: string;
  key?: string;
  enabled?: boolean;
  editor?: string;
  pageKey?: boolean;
  keysBeforeFocus?: string[];
  palette?: PaletteData;
}

interface SubmenuData {
  title: string;
  items: MenuItemData[];
}

type MenuItemData = '-' | OwnItemData | { standard: string; title?: string; key?: string } | SubmenuData;

interface ActionTableData {
  menus: SubmenuData[];
  pageActions: OwnItemData[];
  linux: {
    leaveOut?: { item: string }[];
    moves?: { item: string; to: string }[];
    keys: { item: string; key: string }[];
    sharedKeys: { key: string; taker: string }[];
  };
}

export interface Action {
  id: string;
  /** The menu's title, which the palette shows as well. */
  title: string;
  /** The submenu titles above the item, from the top-level menu down; null for an action with no menu item. */
  menu: readonly string[] | null;
  /** The key as on macOS ("Cmd+Shift+O"), or null. */
  key: string | null;
  /** The key elsewhere, where it differs from `key` (the host's menu shows the same one). */
  linuxKey: string | null;
  /** Disabled items can never be chosen and run nothing. */
  enabled: boolean;
  /** The editor component's action it runs on the shown editor, or null for a page runner. */
  editorAction: string | null;
  /** The page catches `key` itself once the focused element let it pass. */
  pageKey: boolean;
  /** Further keys read before the focused element; "Digit" is any of 1 to 9 by the key's place. */
  keysBeforeFocus: readonly string[];
  palette: { id: string; position: number; keywords: readonly string[]; when: 'treeEntry' | null } | null;
}

const data = table as unknown as ActionTableData;

function toAction(item: OwnItemData, menu: readonly string[] | null): Action {
  const linux = data.linux.keys.find((remap) => remap.item === item.id);
  return {
    id: item.id,
    title: item.title,
    menu,
    key: item.key ?? null,
    linuxKey: linux?.key ?? null,
    enabled: item.enabled !== false,
    editorAction: item.editor ?? null,
    pageKey: item.pageKey === true,
    keysBeforeFocus: item.keysBeforeFocus ?? [],
    palette: item.palette
      ? {
          id: item.palette.id ?? item.id,
          position: item.palette.position,
          keywords: item.palette.keywords,
          when: item.palette.when ?? null,
        }
      : null,
  };
}

function collect(items: readonly MenuItemData[], path: readonly string[], out: Action[]): void {
  for (const item of items) {
    if (item === '-' || 'standard' in item) continue;
    if ('items' in item) collect(item.items, [...path, item.title], out);
    else out.push(toAction(item, path));
  }
}

function allActions(): Action[] {
  const out: Action[] = [];
  for (const menu of data.menus) collect(menu.items, [menu.title], out);
  for (const item of data.pageActions) out.push(toAction(item, null));
  return out;
}

/** Every action: the menu's own items in menu order, then those without a menu item. */
export const ACTIONS: readonly Action[] = allActions();

// A Map, so that ids such as "constructor" find nothing inherited.
export const actionById: ReadonlyMap<string, Action> = new Map(ACTIONS.map((action) => [action.id, action]));

/** The actions with a palette entry, in the palette's order. */
export const PALETTE_ACTIONS: readonly Action[] = ACTIONS.filter((action) => action.palette).sort(
  (a, b) => a.palette!.position - b.palette!.position,
);

/** True on macOS, where shortcuts are spelled with Cmd. */
export function isMacPlatform(platform: string = globalThis.navigator?.platform ?? ''): boolean {
  return /^mac/i.test(platform);
}

/** The key the menu shows for `action` on this platform, in the table's notation ("Cmd" for the primary modifier). */
export function platformKey(action: Action, mac: boolean = isMacPlatform()): string | null {
  return mac ? action.key : (action.linuxKey ?? action.key);
}

/** What a key press is matched on. */
export type KeyPress = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

const MODIFIERS = new Set(['Cmd', 'Ctrl', 'Alt', 'Shift']);

/**
 * The digit (1 to 9) a press of the key `text` gave for "Digit", 0 for another key that matched,
 * or null when the press is not that key. The modifiers must be exactly those named, with "Cmd"
 * meaning Command or Control alike; a single character is compared without case, "Digit" by the
 * key's place (so that layouts whose digits need Shift work too), and "Tab" by its code as well,
 * since WebKitGTK reports Control+Shift+Tab with the key "Unidentified".
 */
export function matchKey(text: string, press: KeyPress): number | null {
  const tokens = text.split('+');
  const name = tokens.pop()!;
  const mods = new Set(tokens.filter((token) => MODIFIERS.has(token)));
  const primary = mods.has('Cmd')
    ? press.ctrlKey || press.metaKey
    : press.ctrlKey === mods.has('Ctrl') && !press.metaKey;
  if (!primary || press.altKey !== mods.has('Alt') || press.shiftKey !== mods.has('Shift')) return null;
  if (name === 'Digit') {
    const digit = /^Digit([1-9])$/.exec(press.code);
    return digit ? Number(digit[1]) : null;
  }
  if (name === 'Tab') return press.key === 'Tab' || press.code === 'Tab' ? 0 : null;
  if (name.length === 1) return press.key.toLowerCase() === name.toLowerCase() ? 0 : null;
  return press.key === name ? 0 : null;
}

// The labels of standard items without a title of their own, as the host's menu shows them.
const STANDARD_LABELS: Readonly<Record<string, string>> = {
  SelectAll: 'Select All',
  FullScreen: 'Toggle Full Screen',
  CloseWindow: 'Close Window',
  HideOthers: 'Hide Others',
};

/** One line of the keyboard shortcuts list: what the keys do, and where the menu has it. */
export interface KeyListEntry {
  /** The top-level menu the item is in on this platform, or null for an action with no menu item. */
  menu: string | null;
  title: string;
  /** In the table's notation, as this platform uses them. */
  keys: readonly string[];
  /** Shown at the end of `menu` rather than in the table's place. */
  moved: boolean;
}

/**
 * Every key of the action list, in menu order and then the actions without a menu item: the
 * menu's own and standard items as this platform shows them (on Linux with its keys, its moves
 * and without the items it leaves out), and the keys the page reads before the focused element.
 */
export function keyList(mac: boolean = isMacPlatform()): KeyListEntry[] {
  const leftOut = new Set(mac ? [] : (data.linux.leaveOut ?? []).map((entry) => entry.item));
  const moves = new Map(mac ? [] : (data.linux.moves ?? []).map((move) => [move.item, move.to]));
  const remaps = new Map(mac ? [] : data.linux.keys.map((remap) => [remap.item, remap.key]));
  const out: KeyListEntry[] = [];
  const visit = (items: readonly MenuItemData[], top: string): void => {
    for (const item of items) {
      if (item === '-') continue;
      if ('items' in item) {
        visit(item.items, top);
        continue;
      }
      const ref = 'standard' in item ? `standard:${item.standard}` : item.id;
      if (leftOut.has(ref)) continue;
      const key = remaps.get(ref) ?? item.key;
      const keys = [...(key ? [key] : []), ...('keysBeforeFocus' in item ? (item.keysBeforeFocus ?? []) : [])];
      if (keys.length === 0 || ('enabled' in item && item.enabled === false)) continue;
      const title = item.title ?? ('standard' in item ? (STANDARD_LABELS[item.standard] ?? item.standard) : '');
      out.push({ menu: moves.get(ref) ?? top, title, keys: [...new Set(keys)], moved: moves.has(ref) });
    }
  };
  for (const menu of data.menus) visit(menu.items, menu.title);
  for (const action of data.pageActions) {
    const keys = [...(action.key ? [action.key] : []), ...(action.keysBeforeFocus ?? [])];
    if (keys.length > 0) out.push({ menu: null, title: action.title, keys, moved: false });
  }
  // Moved items go to the end of their new menu, as the menu shows them; the sort is stable, so
  // the order within each stays the table's.
  const order = (entry: KeyListEntry) =>
    2 * (entry.menu === null ? data.menus.length : data.menus.findIndex((m) => m.title === entry.menu)) +
    (entry.moved ? 1 : 0);
  return out.sort((a, b) => order(a) - order(b));
}
