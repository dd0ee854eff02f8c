// The application's menu bar as one platform-neutral table: the top-level menus in order, and in
// each the own items (id, title, enabled flag, accelerator text), standard items, separators and
// nested submenus. Platform backends build their native bar from it once at start-up. The table,
// the Linux key changes and the shared keys are generated from contract/actions.json, the one list
// of user actions that the page's keys and command palette are read from too.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/accelerator.h"
#include "base/result.h"

namespace vellix::app {

// Actions every platform carries out itself; they produce no event for the page.
enum class StandardKind {
  About,
  Services,
  Hide,
  HideOthers,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  FullScreen,
  Minimize,
  Zoom,
};

struct MenuEntry {
  enum class Kind { Own, Standard, Separator, Submenu };

  Kind kind = Kind::Separator;
  // Own and Submenu: the title. Standard: a title that replaces the standard label, or empty.
  std::string title;
  std::string id;                               // Own only
  bool enabled = true;                          // only own items can be disabled
  std::string accelerator;                      // Own and Standard; empty for none. Written as on macOS ("Cmd+S").
  StandardKind standard = StandardKind::About;  // Standard only
  std::vector<MenuEntry> children;              // Submenu only
  // The byte of the shown title that is the entry's mnemonic (Alt with it opens or chooses the
  // entry), or -1 for none. Set by linux_layout.
  int mnemonic = -1;
};

struct MenuDefinition {
  std::vector<MenuEntry> menus;  // top-level submenus, the application menu first
};

// The whole bar. Built on first use and never changed.
const MenuDefinition& application_menu();

// The label of a standard item that has no title of its own ("Undo", "Select All", ...).
std::string_view standard_label(StandardKind kind);

// The title shown for an entry: its own title, or the standard label.
std::string_view display_title(const MenuEntry& entry);

// An item of the table named by its id (own items) or its kind (standard items).
using ItemRef = std::variant<std::string_view, StandardKind>;
bool refers_to(const ItemRef& ref, const MenuEntry& entry);

// Linux has no Command key, so "Cmd" becomes Control there. Where that makes two enabled items
// share a key that they do not share on macOS, one of them gets the key Linux editors use instead
// (listed, with the reasons, under "linux" in contract/actions.json).
struct KeyRemap {
  ItemRef item;
  std::string_view accelerator;  // the key on Linux, replacing the table's text
};
std::span<const KeyRemap> linux_key_remaps();

// Keys that several items show on purpose, and the item that answers a press of the key. A shared
// key not listed here is answered by the first enabled item in menu order that shows it.
struct SharedKey {
  std::string_view accelerator;  // Linux form, as accelerator_text() writes it
  ItemRef taker;
};
std::span<const SharedKey> linux_shared_keys();

// Standard items Linux does not show: they do nothing there.
std::span<const ItemRef> linux_left_out();

// Items Linux shows at the end of another top-level menu, after a separator.
struct MenuMove {
  ItemRef item;
  std::string_view menu;  // the title of the top-level menu
};
std::span<const MenuMove> linux_moves();

// The bar as Linux shows it, made from the table: the left-out items and every disabled own item
// removed (nothing implements those), the moves made, submenus left empty dropped, separators
// kept only between items, and a mnemonic for each entry that is unique among its siblings: the
// first letter of a word of its title where one is free, else another letter of it.
MenuDefinition linux_layout(const MenuDefinition& table);

// linux_layout of application_menu(), built on first use.
const MenuDefinition& linux_menu();

// The accelerator text an entry uses on Linux: its remap if it has one, else the table's text.
std::string_view linux_accelerator_text(const MenuEntry& entry);

// One entry's key on Linux: Command folded into Control, remaps applied. `answers` is false when
// the key is only shown on this entry: another item answers it, or the entry is disabled.
struct KeyAssignment {
  const MenuEntry* entry;
  Accelerator key;
  bool answers;
};

// The Linux keys of every entry of `menu` that has an accelerator, in menu order. Fails with a
// one-line message naming the item when an accelerator text cannot be read.
Result<std::vector<KeyAssignment>> linux_key_assignments(const MenuDefinition& menu);

}  // namespace vellix::app
