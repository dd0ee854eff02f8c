#include "app/menu_table.h"

#include <algorithm>
#include <map>

#include "app/menu_table_data.h"

namespace vellix::app {

namespace {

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

}  // namespace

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

bool refers_to(const ItemRef& ref, const MenuEntry& entry) {
  if (const auto* id = std::get_if<std::string_view>(&ref)) {
    return entry.kind == MenuEntry::Kind::Own && entry.id == *id;
  }
  return entry.kind == MenuEntry::Kind::Standard && entry.standard == std::get<StandardKind>(ref);
}

std::span<const KeyRemap> linux_key_remaps() { return menu_data::linux_key_remaps(); }

std::span<const SharedKey> linux_shared_keys() { return menu_data::linux_shared_keys(); }

std::string_view linux_accelerator_text(const MenuEntry& entry) {
  if (entry.kind != MenuEntry::Kind::Own && entry.kind != MenuEntry::Kind::Standard) return {};
  for (const auto& remap : linux_key_remaps()) {
    if (refers_to(remap.item, entry)) return remap.accelerator;
  }
  return entry.accelerator;
}

Result<std::vector<KeyAssignment>> linux_key_assignments(const MenuDefinition& menu) {
  std::vector<const MenuEntry*> entries;
  collect_accelerated(menu.menus, entries);

  std::vector<KeyAssignment> assignments;
  assignments.reserve(entries.size());
  for (const MenuEntry* entry : entries) {
    auto parsed = parse_accelerator(linux_accelerator_text(*entry));
    if (!parsed.ok()) {
      const std::string_view name = entry->kind == MenuEntry::Kind::Own ? std::string_view(entry->id) : display_title(*entry);
      return fail("menu item \"" + std::string(name) + "\": " + parsed.error());
    }
    assignments.push_back({entry, fold_command_into_control(parsed.value()), false});
  }

  // Pick the one entry that answers each key: the listed taker of a shared key if it is enabled
  // and shows that key, else the first enabled entry in menu order.
  std::map<std::string, std::vector<KeyAssignment*>> by_key;
  for (auto& assignment : assignments) by_key[accelerator_text(assignment.key)].push_back(&assignment);
  for (auto& [key, group] : by_key) {
    KeyAssignment* taker = nullptr;
    for (const auto& shared : linux_shared_keys()) {
      if (shared.accelerator != key) continue;
      for (KeyAssignment* candidate : group) {
        if (refers_to(shared.taker, *candidate->entry) && entry_enabled(*candidate->entry)) taker = candidate;
      }
    }
    if (taker == nullptr) {
      auto first = std::find_if(group.begin(), group.end(), [](KeyAssignment* a) { return entry_enabled(*a->entry); });
      if (first != group.end()) taker = *first;
    }
    if (taker != nullptr) taker->answers = true;
  }
  return assignments;
}

}  // namespace vellix::app
