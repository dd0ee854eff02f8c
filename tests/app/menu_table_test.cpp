#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/menu_table.h"

namespace vellix::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Every entry of the bar with the titles of the menus above it.
struct Visited {
  const MenuEntry* entry;
  std::string path;  // "File/Open Recent"
};

std::vector<Visited> walk(const std::vector<MenuEntry>& entries, const std::string& path = {}) {
  std::vector<Visited> out;
  for (const auto& entry : entries) {
    out.push_back({&entry, path});
    if (entry.kind == MenuEntry::Kind::Submenu) {
      auto inner = walk(entry.children, path.empty() ? entry.title : path + "/" + entry.title);
      out.insert(out.end(), inner.begin(), inner.end());
    }
  }
  return out;
}

std::vector<const MenuEntry*> own_items(const MenuDefinition& menu) {
  std::vector<const MenuEntry*> out;
  for (const auto& v : walk(menu.menus)) {
    if (v.entry->kind == MenuEntry::Kind::Own) out.push_back(v.entry);
  }
  return out;
}

TEST(MenuTable, ElevenTopLevelMenusInOrderHelpEmpty) {
  const auto& menus = application_menu().menus;
  std::vector<std::string> titles;
  for (const auto& menu : menus) {
    EXPECT_EQ(menu.kind, MenuEntry::Kind::Submenu);
    titles.push_back(menu.title);
  }
  EXPECT_THAT(titles, ElementsAre("Vellix Editor", "File", "Edit", "Selection", "Find", "View", "Goto", "Tools",
                                  "Project", "Window", "Help"));
  EXPECT_THAT(menus.back().children, IsEmpty());
}

TEST(MenuTable, OwnItemsHaveUniqueIdsAndDisabledOnesNoKey) {
  const auto items = own_items(application_menu());
  EXPECT_EQ(items.size(), 116u);
  std::set<std::string> ids;
  for (const MenuEntry* item : items) {
    SCOPED_TRACE(item->id);
    EXPECT_TRUE(ids.insert(item->id).second) << "duplicate id";
    EXPECT_TRUE(item->id == "settings" || (item->id.starts_with("native.") && item->id.size() > 7));
    EXPECT_FALSE(item->title.empty());
    // A disabled item can never be chosen, so it carries no key either.
    if (!item->enabled) {
      EXPECT_EQ(item->accelerator, "");
    }
  }
}

// The enabled items, checked against the summary of what the page acts on: id, title, key.
TEST(MenuTable, ExactlyTheThirtyNineEnabledItems) {
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"settings", {"Settings...", "Cmd+,"}},
      {"native.new-file", {"New File", "Cmd+N"}},
      {"native.open-file", {"Open File...", "Cmd+O"}},
      {"native.open-folder", {"Open Folder...", "Cmd+Shift+O"}},
      {"native.save", {"Save", "Cmd+S"}},
      {"native.save-as", {"Save As...", "Cmd+Shift+S"}},
      {"native.print", {"Print...", ""}},
      {"native.close-file", {"Close File", "Cmd+W"}},
      {"native.reopen-closed-tab", {"Reopen Closed Tab", "Cmd+Shift+T"}},
      {"native.indent", {"Indent", "Cmd+]"}},
      {"native.unindent", {"Unindent", "Cmd+["}},
      {"native.swap-line-up", {"Swap Line Up", "Ctrl+Cmd+Up"}},
      {"native.swap-line-down", {"Swap Line Down", "Ctrl+Cmd+Down"}},
      {"native.duplicate-line", {"Duplicate Line", "Cmd+Shift+D"}},
      {"native.delete-line", {"Delete Line", "Ctrl+Shift+K"}},
      {"native.toggle-comment", {"Toggle Comment", "Cmd+/"}},
      {"native.toggle-block-comment", {"Toggle Block Comment", "Cmd+Alt+/"}},
      {"native.show-completions", {"Show Completions", "Ctrl+Space"}},
      {"native.find", {"Find...", "Cmd+F"}},
      {"native.find-next", {"Find Next", "Cmd+G"}},
      {"native.find-previous", {"Find Previous", "Cmd+Shift+G"}},
      {"native.replace", {"Replace...", "Cmd+Alt+F"}},
      {"native.find-in-files", {"Find in Files...", "Cmd+Shift+F"}},
      {"native.toggle-sidebar", {"Toggle Side Bar", "Cmd+K"}},
      {"native.zoom-in", {"Zoom In", "Cmd+="}},
      {"native.zoom-out", {"Zoom Out", "Cmd+-"}},
      {"native.reset-zoom", {"Reset Zoom", "Cmd+0"}},
      {"native.show-open-files", {"Show Open Files", ""}},
      {"native.tab-size-2", {"Tab Width: 2", ""}},
      {"native.tab-size-4", {"Tab Width: 4", ""}},
      {"native.tab-size-8", {"Tab Width: 8", ""}},
      {"native.toggle-word-wrap", {"Word Wrap", ""}},
      {"native.goto-anything", {"Goto Anything...", "Cmd+P"}},
      {"native.goto-line", {"Goto Line...", "Ctrl+G"}},
      {"native.next-file", {"Next File", "Cmd+Alt+Right"}},
      {"native.previous-file", {"Previous File", "Cmd+Alt+Left"}},
      {"native.command-palette", {"Command Palette...", "Cmd+Shift+P"}},
      {"native.add-folder", {"Add Folder to Project...", "Cmd+Shift+O"}},
      {"native.refresh-folders", {"Refresh Folders", ""}},
  };
  std::map<std::string, std::pair<std::string, std::string>> actual;
  for (const MenuEntry* item : own_items(application_menu())) {
    if (item->enabled) actual[item->id] = {item->title, item->accelerator};
  }
  EXPECT_EQ(actual, expected);
}

TEST(MenuTable, StandardItemsInMenuOrder) {
  std::vector<std::string> seen;
  for (const auto& v : walk(application_menu().menus)) {
    if (v.entry->kind == MenuEntry::Kind::Standard) {
      seen.push_back(v.path + ": " + std::string(display_title(*v.entry)) + " [" + v.entry->accelerator + "]");
    }
  }
  EXPECT_THAT(seen, ElementsAre("Vellix Editor: About Vellix Editor []", "Vellix Editor: Services []",
                                "Vellix Editor: Hide Vellix Editor [Cmd+H]", "Vellix Editor: Hide Others [Cmd+Alt+H]",
                                "Vellix Editor: Quit Vellix Editor [Cmd+Q]", "File: Close Window [Cmd+W]",
                                "Edit: Undo [Cmd+Z]", "Edit: Redo [Cmd+Shift+Z]", "Edit: Cut [Cmd+X]",
                                "Edit: Copy [Cmd+C]", "Edit: Paste [Cmd+V]", "Edit: Select All [Cmd+A]",
                                "Selection: Select All [Cmd+A]", "View: Toggle Full Screen [Ctrl+Cmd+F]",
                                "Window: Minimize [Cmd+M]", "Window: Zoom []"));
}

// Close Window comes before Close File, and both "Open Recent" menus hold their fixed entries.
TEST(MenuTable, FileMenuOrderAndFixedRecentMenus) {
  const auto& file = application_menu().menus[1].children;
  std::vector<std::string> file_titles;
  for (const auto& entry : file) file_titles.push_back(entry.kind == MenuEntry::Kind::Separator ? "-" : std::string(display_title(entry)));
  EXPECT_THAT(file_titles, ElementsAre("New File", "Open File...", "Open Folder...", "Open...", "Open Recent", "-",
                                       "Save", "Save As...", "Save All", "Print...", "-", "New Window",
                                       "Close Window", "-", "Close File", "Reopen Closed Tab", "Revert File",
                                       "Close All Files"));

  std::map<std::string, std::vector<std::string>> recent;
  for (const auto& v : walk(application_menu().menus)) {
    if (v.path.ends_with("/Open Recent")) {
      recent[v.path].push_back(v.entry->kind == MenuEntry::Kind::Separator ? "-" : v.entry->id);
    }
  }
  EXPECT_THAT(recent["File/Open Recent"], ElementsAre("native.reopen-closed-file", "-", "native.clear-recent"));
  EXPECT_THAT(recent["Project/Open Recent"],
              ElementsAre("native.project-recent-empty", "-", "native.clear-recent-projects"));
}

std::string item_name(const MenuEntry& entry) {
  return entry.kind == MenuEntry::Kind::Own ? entry.id : std::string(display_title(entry));
}

// On Linux, with "Cmd" read as Control and the remaps applied, only the intended keys are shared,
// and each key is answered by exactly one item.
TEST(MenuTable, LinuxKeysCollideOnlyWhereIntended) {
  auto assignments = linux_key_assignments(application_menu());
  ASSERT_TRUE(assignments.ok()) << assignments.error();

  std::map<std::string, std::vector<std::string>> shown;
  std::map<std::string, std::vector<std::string>> answering;
  for (const auto& a : assignments.value()) {
    const std::string key = accelerator_text(a.key);
    shown[key].push_back(item_name(*a.entry));
    if (a.answers) answering[key].push_back(item_name(*a.entry));
  }
  std::map<std::string, std::vector<std::string>> shared;
  for (const auto& [key, items] : shown) {
    SCOPED_TRACE(key);
    EXPECT_EQ(answering[key].size(), 1u);
    if (items.size() > 1) shared[key] = items;
  }
  EXPECT_EQ(shared, (std::map<std::string, std::vector<std::string>>{
                        {"Ctrl+A", {"Select All", "Select All"}},
                        {"Ctrl+Shift+O", {"native.open-folder", "native.add-folder"}},
                        {"Ctrl+W", {"Close Window", "native.close-file"}},
                    }));
  EXPECT_THAT(answering["Ctrl+W"], ElementsAre("native.close-file"));
  EXPECT_THAT(answering["Ctrl+Shift+O"], ElementsAre("native.open-folder"));

  // The Edit menu's Select All answers; the Selection menu's shows the key.
  for (const auto& a : assignments.value()) {
    if (a.entry->kind == MenuEntry::Kind::Standard && a.entry->standard == StandardKind::SelectAll) {
      EXPECT_EQ(a.answers, a.entry == &application_menu().menus[2].children[6]);
    }
  }

  // The remapped keys, and the items they made way for.
  EXPECT_THAT(shown["F3"], ElementsAre("native.find-next"));
  EXPECT_THAT(shown["F11"], ElementsAre("Toggle Full Screen"));
  EXPECT_THAT(shown["Ctrl+G"], ElementsAre("native.goto-line"));
  EXPECT_THAT(shown["Ctrl+F"], ElementsAre("native.find"));
  EXPECT_THAT(shown["Ctrl+Up"], ElementsAre("native.swap-line-up"));
}

// Each remap is there because the item's own key would otherwise land on another enabled item.
TEST(MenuTable, EveryLinuxRemapAvoidsARealCollision) {
  const auto all = walk(application_menu().menus);
  for (const auto& remap : linux_key_remaps()) {
    const MenuEntry* remapped = nullptr;
    for (const auto& v : all) {
      if (refers_to(remap.item, *v.entry)) remapped = v.entry;
    }
    ASSERT_NE(remapped, nullptr) << remap.accelerator;
    SCOPED_TRACE(item_name(*remapped));
    auto own_key = parse_accelerator(remapped->accelerator);
    ASSERT_TRUE(own_key.ok());
    const std::string folded = accelerator_text(fold_command_into_control(own_key.value()));
    int others = 0;
    for (const auto& v : all) {
      if (v.entry == remapped || v.entry->accelerator.empty()) continue;
      auto key = parse_accelerator(v.entry->accelerator);
      ASSERT_TRUE(key.ok());
      if (accelerator_text(fold_command_into_control(key.value())) == folded) ++others;
    }
    EXPECT_GE(others, 1) << folded;
  }
}

MenuEntry item(std::string id, bool enabled, std::string accelerator) {
  MenuEntry e;
  e.kind = MenuEntry::Kind::Own;
  e.id = std::move(id);
  e.title = e.id;
  e.enabled = enabled;
  e.accelerator = std::move(accelerator);
  return e;
}

MenuDefinition one_menu(std::vector<MenuEntry> children) {
  MenuEntry menu;
  menu.kind = MenuEntry::Kind::Submenu;
  menu.title = "Test";
  menu.children = std::move(children);
  return MenuDefinition{{menu}};
}

TEST(MenuTable, UnlistedSharedKeyGoesToTheFirstEnabledItem) {
  const MenuDefinition menu = one_menu({
      item("native.a", false, "Cmd+J"),
      item("native.b", true, "Ctrl+J"),
      item("native.c", true, "Cmd+J"),
  });
  auto assignments = linux_key_assignments(menu);
  ASSERT_TRUE(assignments.ok()) << assignments.error();
  std::vector<std::string> answering;
  for (const auto& a : assignments.value()) {
    EXPECT_EQ(accelerator_text(a.key), "Ctrl+J");
    if (a.answers) answering.push_back(a.entry->id);
  }
  EXPECT_THAT(answering, ElementsAre("native.b"));
}

TEST(MenuTable, UnreadableKeyFailsNamingTheItem) {
  MenuEntry nested;
  nested.kind = MenuEntry::Kind::Submenu;
  nested.title = "Inner";
  nested.children = {item("native.broken", true, "Cmd+Return")};
  const MenuDefinition menu = one_menu({item("native.fine", true, "Cmd+J"), nested});
  auto assignments = linux_key_assignments(menu);
  ASSERT_FALSE(assignments.ok());
  EXPECT_EQ(assignments.error(), "menu item \"native.broken\": unreadable accelerator \"Cmd+Return\": unknown key \"Return\"");
}

}  // namespace
}  // namespace vellix::app
