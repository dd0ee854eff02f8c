/*
 * Derives the Linux menu bar from the application's menu table and works out which entry answers
 * each key there. The layout is made on a copy: entries are stripped, moved ones re-attached,
 * leftovers tidied, and mnemonics assigned last. Both menus are built once, on first use, and
 * handed out by reference. Key assignment works on whichever menu it is given: it collects the
 * entries that show a key after remapping, parses the keys, and marks at most one entry per key as
 * answering.
 */
#include "app/menu_table.h"

#include <algorithm>
#include <map>

#include "app/menu_table_data.h"

namespace vellix::app {

namespace {

// Walks depth first, so `out` is in menu order, which later decides who wins a key. The pointers
// lead into `entries`, which must stay alive and unchanged while they are used.
void collect_accelerated(const std::vector<MenuEntry>& entries, std::vector<const MenuEntry*>& out) {
  for (const auto& entry : entries) {
    if (entry.kind == MenuEntry::Kind::Submenu) {
      collect_accelerated(entry.children, out);
    } else if (!linux_accelerator_text(entry).empty()) {
      out.push_back(&entry);
    }
  }
}

bool entry_enabled(const MenuEntry& entry) { return entry.kind != MenuEntry::Kind::Own || entry.enabled; }

bool left_out_on_linux(const MenuEntry& entry) {
  if (entry.kind == MenuEntry::Kind::Own && !entry.enabled) return true;
  for (const ItemRef& ref : linux_left_out()) {
    if (refers_to(ref, entry)) return true;
  }
  return false;
}

const MenuMove* move_of(const MenuEntry& entry) {
  for (const MenuMove& move : linux_moves()) {
    if (refers_to(move.item, entry)) return &move;
  }
  return nullptr;
}

// Removes what Linux does not show, taking the moved entries out into `moved` in menu order.
void strip(std::vector<MenuEntry>& entries, std::vector<std::pair<const MenuMove*, MenuEntry>>& moved) {
  std::vector<MenuEntry> kept;
  for (MenuEntry& entry : entries) {
    if (left_out_on_linux(entry)) continue;
    if (const MenuMove* move = move_of(entry)) {
      // The entry is moved from here, so the loop must skip the steps below that would still use
      // it.
      moved.emplace_back(move, std::move(entry));
      continue;
    }
    if (entry.kind == MenuEntry::Kind::Submenu) strip(entry.children, moved);
    kept.push_back(std::move(entry));
  }
  entries = std::move(kept);
}

// Drops submenus with nothing left in them, and separators at either end or next to another.
void tidy(std::vector<MenuEntry>& entries) {
  std::vector<MenuEntry> kept;
  for (MenuEntry& entry : entries) {
    if (entry.kind == MenuEntry::Kind::Submenu) {
      // Children go first, so a submenu holding only separators is already empty when the next
      // line tests it.
      tidy(entry.children);
      if (entry.children.empty()) continue;
    }
    // Compares with what was kept, not with the original neighbour: in A, separator, empty
    // submenu, separator, B the second separator goes too.
    if (entry.kind == MenuEntry::Kind::Separator && (kept.empty() || kept.back().kind == MenuEntry::Kind::Separator)) {
      continue;
    }
    kept.push_back(std::move(entry));
  }
  if (!kept.empty() && kept.back().kind == MenuEntry::Kind::Separator) kept.pop_back();
  entries = std::move(kept);
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Gives each entry of one menu a mnemonic no sibling has: the first free initial of its words,
// else its first free letter or digit.
void assign_mnemonics(std::vector<MenuEntry>& entries) {
  // Lowercase keys used in this menu only; each submenu starts afresh in its own call.
  std::string taken;
  for (MenuEntry& entry : entries) {
    if (entry.kind == MenuEntry::Kind::Submenu) assign_mnemonics(entry.children);
    if (entry.kind == MenuEntry::Kind::Separator) continue;
    const std::string_view title = display_title(entry);
    std::vector<int> candidates;
    for (std::size_t i = 0; i < title.size(); ++i) {
      if (is_ascii_alnum(title[i]) && (i == 0 || title[i - 1] == ' ')) candidates.push_back(static_cast<int>(i));
    }
    // Initials are listed again here, harmlessly: one that was taken stays taken. After "Cut" has
    // claimed c, "Close Window" gets w at index 6, while "Copy" has no other initial and gets o at
    // index 1.
    for (std::size_t i = 0; i < title.size(); ++i) {
      if (is_ascii_alnum(title[i])) candidates.push_back(static_cast<int>(i));
    }
    // Stays -1 when every candidate is taken or the title has no ASCII letter or digit.
    entry.mnemonic = -1;
    for (int at : candidates) {
      const char key = lower(title[static_cast<std::size_t>(at)]);
      if (taken.find(key) != std::string::npos) continue;
      taken += key;
      entry.mnemonic = at;
      break;
    }
  }
}

}  // namespace

MenuDefinition linux_layout(const MenuDefinition& table) {
  MenuDefinition bar = table;
  std::vector<std::pair<const MenuMove*, MenuEntry>> moved;
  strip(bar.menus, moved);
  for (auto& [move, entry] : moved) {
    for (MenuEntry& menu : bar.menus) {
      if (menu.title != move->menu) continue;
      // Sets the moved entry apart from what the menu already holds; if the menu was emptied by
      // then, tidy drops this separator as a leading one.
      menu.children.push_back(MenuEntry{});  // a separator
      menu.children.push_back(std::move(entry));
      break;
    }
  }
  // Must follow the moves, since a menu that strip emptied may have just received an entry.
  // Mnemonics come after both, because they depend on the final siblings.
  tidy(bar.menus);
  assign_mnemonics(bar.menus);
  return bar;
}

const MenuDefinition& linux_menu() {
  static const MenuDefinition menu = linux_layout(application_menu());
  return menu;
}

std::span<const ItemRef> linux_left_out() { return menu_data::linux_left_out(); }

std::span<const MenuMove> linux_moves() { return menu_data::linux_moves(); }

const MenuDefinition& application_menu() {
  static const MenuDefinition menu = menu_data::application_menu();
  return menu;
}

std::string_view standard_label(StandardKind kind) {
  switch (kind) {
    case StandardKind::About: return "About";
    case StandardKind::Services: return "Services";
    case StandardKind::Hide: return "Hide";
    case StandardKind::HideOthers: return "Hide Others";
    case StandardKind::Quit: return "Quit";
    case StandardKind::CloseWindow: return "Close Window";
    case StandardKind::Undo: return "Undo";
    case StandardKind::Redo: return "Redo";
    case StandardKind::Cut: return "Cut";
    case StandardKind::Copy: return "Copy";
    case StandardKind::Paste: return "Paste";
    case StandardKind::SelectAll: return "Select All";
    case StandardKind::FullScreen: return "Toggle Full Screen";
    case StandardKind::Minimize: return "Minimize";
    case StandardKind::Zoom: return "Zoom";
  }
  return {};
}

std::string_view display_title(const MenuEntry& entry) {
  if (entry.kind == MenuEntry::Kind::Standard && entry.title.empty()) return standard_label(entry.standard);
  return entry.title;
}

// The kind is checked first because the generated table fills `standard` with About on own items,
// submenus and separators as well; without the check a reference to About would match them all.
// Submenus and separators can't be referred to.
bool refers_to(const ItemRef& ref, const MenuEntry& entry) {
  if (const auto* id = std::get_if<std::string_view>(&ref)) {
    return entry.kind == MenuEntry::Kind::Own && entry.id == *id;
  }
  return entry.kind == MenuEntry::Kind::Standard && entry.standard == std::get<StandardKind>(ref);
}

std::span<const KeyRemap> linux_key_remaps() { return menu_data::linux_key_remaps(); }

std::span<const SharedKey> linux_shared_keys() { return menu_data::linux_shared_keys(); }

// The first matching remap replaces the table's key, and also gives a key to an item that has
// none. Empty means no key.
std::string_view linux_accelerator_text(const MenuEntry& entry) {
  if (entry.kind != MenuEntry::Kind::Own && entry.kind != MenuEntry::Kind::Standard) return {};
  for (const auto& remap : linux_key_remaps()) {
    if (refers_to(remap.item, entry)) return remap.accelerator;
  }
  return entry.accelerator;
}

// Fails on the first key that doesn't parse, naming the item. The assignments point into `menu`,
// so it must outlive them.
Result<std::vector<KeyAssignment>> linux_key_assignments(const MenuDefinition& menu) {
  std::vector<const MenuEntry*> entries;
  collect_accelerated(menu.menus, entries);

  std::vector<KeyAssignment> assignments;
  assignments.reserve(entries.size());
  for (const MenuEntry* entry : entries) {
    auto parsed = parse_accelerator(linux_accelerator_text(*entry));
    if (!parsed.ok()) {
      const std::string_view name =
          entry->kind == MenuEntry::Kind::Own ? std::string_view(entry->id) : display_title(*entry);
      return fail("menu item \"" + std::string(name) + "\": " + parsed.error());
    }
    assignments.push_back({entry, fold_command_into_control(parsed.value()), false});
  }

  // Pick the one entry that answers each key: the listed taker of a shared key if it is enabled
  // and shows that key, else the first enabled entry in menu order.
  std::map<std::string, std::vector<KeyAssignment*>> by_key;
  // Grouping uses the text of the folded key, so keys that differ only before folding compete
  // here. The pointers are taken once `assignments` is full, as further growth could invalidate
  // them.
  for (auto& assignment : assignments) by_key[accelerator_text(assignment.key)].push_back(&assignment);
  for (auto& [key, group] : by_key) {
    KeyAssignment* taker = nullptr;
    for (const auto& shared : linux_shared_keys()) {
      // Plain text comparison: a shared key matches only if spelled exactly as accelerator_text
      // writes it.
      if (shared.accelerator != key) continue;
      for (KeyAssignment* candidate : group) {
        if (refers_to(shared.taker, *candidate->entry) && entry_enabled(*candidate->entry)) taker = candidate;
      }
    }
    if (taker == nullptr) {
      auto first = std::find_if(group.begin(), group.end(), [](KeyAssignment* a) { return entry_enabled(*a->entry); });
      if (first != group.end()) taker = *first;
    }
    // A group whose entries are all disabled gets no taker, so nothing answers that key.
    if (taker != nullptr) taker->answers = true;
  }
  return assignments;
}

}  // namespace vellix::app
