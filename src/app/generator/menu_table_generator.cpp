// Build-time tool: reads the one list of user actions (contract/actions.json), checks what the host
// relies on, and writes the menu bar's table as C++ source for src/app/menu_table.cpp.
//   vellix_menu_table_generator <actions.json> <menu_table_data.cpp out>
// A fault in the list fails the build with one line naming the item, instead of the start-up.
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/generator/generated_source.h"

#include "app/accelerator.h"

namespace {

using nlohmann::json;

using vellix::generator::Fault;
using vellix::generator::fault;
using vellix::generator::literal;

// Fields the host reads, and those only the page reads; anything else is a typo.
const std::set<std::string> kOwnFields = {"id",      "title",           "key",    "enabled", "editor",
                                          "pageKey", "keysBeforeFocus", "palette"};
const std::set<std::string> kPageOnlyFields = {"editor", "pageKey", "keysBeforeFocus", "palette"};
const std::set<std::string> kStandardFields = {"standard", "title", "key"};
const std::set<std::string> kSubmenuFields = {"title", "items"};
const std::set<std::string> kStandardKinds = {"About",       "Services",  "Hide",       "HideOthers", "Quit",
                                              "CloseWindow", "Undo",      "Redo",       "Cut",        "Copy",
                                              "Paste",       "SelectAll", "FullScreen", "Minimize",   "Zoom"};

std::string text_field(const json& object, const char* name, const std::string& where, bool required) {
  if (!object.contains(name)) {
    if (required) fault(where, std::string("no \"") + name + "\"");
    return {};
  }
  if (!object[name].is_string() || object[name].get<std::string>().empty()) {
    fault(where, std::string("\"") + name + "\" must be a non-empty text");
  }
  return object[name].get<std::string>();
}

void only_fields(const json& object, const std::set<std::string>& allowed, const std::string& where) {
  for (const auto& [name, value] : object.items()) {
    if (!allowed.contains(name)) fault(where, "unknown field \"" + name + "\"");
  }
}

void check_key(const std::string& key, const std::string& where) {
  auto parsed = vellix::app::parse_accelerator(key);
  if (!parsed.ok()) fault(where, parsed.error());
}

class Generator {
 public:
  std::string run(const json& root) {
    if (!root.is_object()) fault("actions", "not an object");
    only_fields(root, {"$comment", "menus", "pageActions", "linux"}, "actions");
    if (!root.contains("menus") || !root["menus"].is_array()) fault("actions", "no \"menus\" list");

    std::ostringstream menus;
    for (const auto& menu : root["menus"]) {
      if (!menu.is_object() || !menu.contains("items")) fault("menus", "a top-level entry must be a submenu");
      if (menu.contains("title") && menu["title"].is_string()) top_titles_.insert(menu["title"].get<std::string>());
      menus << "      " << entry(menu, "", 3) << ",\n";
    }
    if (root.contains("pageActions")) page_actions(root["pageActions"]);
    std::ostringstream remaps;
    std::ostringstream shared;
    std::ostringstream left_out;
    std::ostringstream moves;
    std::size_t remap_count = 0;
    std::size_t shared_count = 0;
    std::size_t left_out_count = 0;
    std::size_t move_count = 0;
    if (root.contains("linux")) {
      const json& linux = root["linux"];
      only_fields(linux, {"$comment", "leaveOut", "moves", "keys", "sharedKeys"}, "linux");
      for (const auto& entry : linux.value("leaveOut", json::array())) {
        only_fields(entry, {"item", "why"}, "linux.leaveOut");
        const std::string item = text_field(entry, "item", "linux.leaveOut", true);
        comment(left_out, entry);
        left_out << "    " << item_ref(item, "linux.leaveOut") << ",\n";
        ++left_out_count;
      }
      for (const auto& entry : linux.value("moves", json::array())) {
        only_fields(entry, {"item", "to", "why"}, "linux.moves");
        const std::string item = text_field(entry, "item", "linux.moves", true);
        const std::string to = text_field(entry, "to", "linux.moves \"" + item + "\"", true);
        if (!top_titles_.contains(to)) fault("linux.moves \"" + item + "\"", "\"" + to + "\" is no top-level menu");
        comment(moves, entry);
        moves << "    {" << item_ref(item, "linux.moves") << ", " << literal(to) << "},\n";
        ++move_count;
      }
      for (const auto& remap : linux.value("keys", json::array())) {
        only_fields(remap, {"item", "key", "why"}, "linux.keys");
        const std::string item = text_field(remap, "item", "linux.keys", true);
        const std::string key = text_field(remap, "key", "linux.keys \"" + item + "\"", true);
        check_key(key, "linux.keys \"" + item + "\"");
        comment(remaps, remap);
        remaps << "    {" << item_ref(item, "linux.keys") << ", " << literal(key) << "},\n";
        ++remap_count;
      }
      for (const auto& entry : linux.value("sharedKeys", json::array())) {
        only_fields(entry, {"key", "taker", "why"}, "linux.sharedKeys");
        const std::string key = text_field(entry, "key", "linux.sharedKeys", true);
        const std::string taker = text_field(entry, "taker", "linux.sharedKeys \"" + key + "\"", true);
        check_key(key, "linux.sharedKeys \"" + key + "\"");
        comment(shared, entry);
        shared << "    {" << literal(key) << ", " << item_ref(taker, "linux.sharedKeys") << "},\n";
        ++shared_count;
      }
    }

    std::ostringstream out;
    out << "// Generated from contract/actions.json by vellix_menu_table_generator. Do not edit.\n"
        << "#include \"app/menu_table_data.h\"\n\n"
        << "#include <array>\n\n"
        << "namespace vellix::app::menu_data {\n\n"
        << "namespace {\n\n"
        << "using Kind = MenuEntry::Kind;\n"
        << "using K = StandardKind;\n\n"
        << "constexpr std::array<KeyRemap, " << remap_count << "> kLinuxKeyRemaps{{\n"
        << remaps.str() << "}};\n\n"
        << "constexpr std::array<SharedKey, " << shared_count << "> kLinuxSharedKeys{{\n"
        << shared.str() << "}};\n\n"
        << "constexpr std::array<ItemRef, " << left_out_count << "> kLinuxLeftOut{{\n"
        << left_out.str() << "}};\n\n"
        << "constexpr std::array<MenuMove, " << move_count << "> kLinuxMoves{{\n"
        << moves.str() << "}};\n\n"
        << "}  // namespace\n\n"
        << "MenuDefinition application_menu() {\n"
        << "  return MenuDefinition{{\n"
        << menus.str() << "  }};\n}\n\n"
        << "std::span<const KeyRemap> linux_key_remaps() { return kLinuxKeyRemaps; }\n\n"
        << "std::span<const SharedKey> linux_shared_keys() { return kLinuxSharedKeys; }\n\n"
        << "std::span<const ItemRef> linux_left_out() { return kLinuxLeftOut; }\n\n"
        << "std::span<const MenuMove> linux_moves() { return kLinuxMoves; }\n\n"
        << "}  // namespace vellix::app::menu_data\n";
    return out.str();
  }

 private:
  std::set<std::string> ids_;       // the menu's own items and the page actions
  std::set<std::string> menu_ids_;  // the menu's own items
  std::set<std::string> standard_kinds_;
  std::set<std::string> top_titles_;

  static void comment(std::ostringstream& out, const json& entry) {
    if (entry.contains("why") && entry["why"].is_string()) out << "    // " << entry["why"].get<std::string>() << "\n";
  }

  // An item of the table named by its id, or a standard item as "standard:<Kind>".
  std::string item_ref(const std::string& ref, const std::string& where) const {
    if (ref.starts_with("standard:")) {
      const std::string kind = ref.substr(9);
      if (!standard_kinds_.contains(kind)) fault(where, "\"" + ref + "\" is no standard item of the menu");
      return "K::" + kind;
    }
    if (!menu_ids_.contains(ref)) fault(where, "\"" + ref + "\" is no item of the menu");
    return "std::string_view(" + literal(ref) + ")";
  }

  // Every field in declaration order: the compiler warns about one left out.
  static std::string full_entry(const std::string& kind, const std::string& title, const std::string& id, bool enabled,
                                const std::string& key, const std::string& standard, const std::string& children) {
    return "MenuEntry{Kind::" + kind + ", " + literal(title) + ", " + literal(id) + ", " +
           (enabled ? "true" : "false") + ", " + literal(key) + ", K::" + standard + ", {" + children + "}, -1}";
  }

  void claim(const std::string& id, const std::string& where) {
    if (!ids_.insert(id).second) fault(where, "the id \"" + id + "\" is used twice");
  }

  std::string entry(const json& item, const std::string& path, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 2 + 2, ' ');
    if (item.is_string()) {
      if (item.get<std::string>() != "-") fault(path, "a text entry must be \"-\" (a separator)");
      return full_entry("Separator", "", "", true, "", "About", "");
    }
    if (!item.is_object()) fault(path, "an entry must be \"-\" or an object");
    if (item.contains("items")) {
      const std::string title = text_field(item, "title", path + "/(submenu)", true);
      const std::string where = path.empty() ? title : path + "/" + title;
      only_fields(item, kSubmenuFields, where);
      if (!item["items"].is_array()) fault(where, "\"items\" must be a list");
      std::string children;
      for (const auto& child : item["items"]) children += "\n" + indent + "  " + entry(child, where, depth + 1) + ",";
      return full_entry("Submenu", title, "", true, "", "About", children + (children.empty() ? "" : "\n" + indent));
    }
    if (item.contains("standard")) {
      const std::string kind = text_field(item, "standard", path, true);
      const std::string where = path + "/standard " + kind;
      only_fields(item, kStandardFields, where);
      if (!kStandardKinds.contains(kind)) fault(where, "unknown standard item");
      standard_kinds_.insert(kind);
      const std::string title = text_field(item, "title", where, false);
      const std::string key = text_field(item, "key", where, false);
      if (!key.empty()) check_key(key, where);
      return full_entry("Standard", title, "", true, key, kind, "");
    }
    const std::string id = text_field(item, "id", path + "/(item)", true);
    const std::string where = "menu item \"" + id + "\"";
    only_fields(item, kOwnFields, where);
    // The host forwards "settings" and "native." ids to the page, and nothing else.
    if (id != "settings" && !(id.starts_with("native.") && id.size() > 7)) {
      fault(where, "an own item's id is \"settings\" or begins with \"native.\"");
    }
    claim(id, where);
    menu_ids_.insert(id);
    const std::string title = text_field(item, "title", where, true);
    const std::string key = text_field(item, "key", where, false);
    bool enabled = true;
    if (item.contains("enabled")) {
      if (!item["enabled"].is_boolean()) fault(where, "\"enabled\" must be true or false");
      enabled = item["enabled"].get<bool>();
    }
    if (!enabled) {
      // A disabled item can never be chosen: it has no key and nothing to run.
      if (!key.empty()) fault(where, "a disabled item has no key");
      for (const auto& name : kPageOnlyFields) {
        if (item.contains(name)) fault(where, "a disabled item has no \"" + name + "\"");
      }
    }
    if (!key.empty()) check_key(key, where);
    if (item.contains("pageKey") && key.empty()) fault(where, "\"pageKey\" without a key");
    return full_entry("Own", title, id, enabled, key, "About", "");
  }

  void page_actions(const json& actions) {
    if (!actions.is_array()) fault("pageActions", "must be a list");
    for (const auto& action : actions) {
      const std::string id = text_field(action, "id", "pageActions", true);
      // Page actions share the menu's ids: one id names one action.
      claim(id, "page action \"" + id + "\"");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vellix_menu_table_generator <actions.json> <out.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::string source;
  try {
    const json root = json::parse(in);
    source = Generator().run(root);
  } catch (const json::exception& error) {
    std::cerr << argv[1] << ": " << error.what() << "\n";
    return 1;
  } catch (const Fault& error) {
    std::cerr << argv[1] << ": " << error.message << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
