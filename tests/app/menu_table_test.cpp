/*
 * Checks the menu bar as data. application_menu() is compared with fixed lists of titles, ids and
 * keys, linux_menu() is checked against that table, and linux_key_assignments() tells which item
 * answers each key on Linux. walk and own_items flatten the tree for these checks, and the
 * builders further down make small tables for cases the real bar does not show. When an enabled
 * item gets another title, id or key, the expected lists have to change with it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
  // Points into the table that was walked, so the table has to outlive the list.
  const MenuEntry* entry;
  std::string path;  // "File/Open Recent"
};

// Goes depth first and puts each entry before its children, which gives the order in which a
// reader meets them from top to bottom. The top-level menu File has an empty path, its items have
// "File", and the items of its recent menu "File/Open Recent".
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

// Includes disabled items; callers filter on `enabled` themselves. The pointers lead into `menu`,
// so the result of a temporary definition must not be kept.
std::vector<const MenuEntry*> own_items(const MenuDefinition& menu) {
  std::vector<const MenuEntry*> out;
  for (const auto& v : walk(menu.menus)) {
    if (v.entry->kind == MenuEntry::Kind::Own) out.push_back(v.entry);
  }
  return out;
}

TEST(MenuTable, ElevenTopLevelMenusInOrder) {
  const auto& menus = application_menu().menus;
  std::vector<std::string> titles;
  for (const auto& menu : menus) {
    EXPECT_EQ(menu.kind, MenuEntry::Kind::Submenu);
    titles.push_back(menu.title);
  }
  EXPECT_THAT(titles, ElementsAre("Vellix Editor", "File", "Edit", "Selection", "Find", "View", "Goto", "Tools",
                                  "Project", "Window", "Help"));
  // Checked before the index below, which would otherwise read past the end of an empty menu.
  ASSERT_EQ(menus.back().children.size(), 1u);
  EXPECT_EQ(menus.back().children[0].id, "native.keyboard-shortcuts");
}

TEST(MenuTable, OwnItemsHaveUniqueIdsAndDisabledOnesNoKey) {
  const auto items = own_items(application_menu());
  // Counts disabled items too: 41 of the 117 are enabled, as the next test lists, and 76 are not.
  EXPECT_EQ(items.size(), 117u);
  std::set<std::string> ids;
  for (const MenuEntry* item : items) {
    SCOPED_TRACE(item->id);
    // insert reports false in `second` when the id is already in the set.
    EXPECT_TRUE(ids.insert(item->id).second) << "duplicate id";
    // "native." alone is seven characters long, so a longer id has something after the dot.
    // menu_event_for accepts the bare prefix, so only this check keeps it out of the table.
    EXPECT_TRUE(item->id == "settings" || (item->id.starts_with("native.") && item->id.size() > 7));
    EXPECT_FALSE(item->title.empty());
    // A disabled item can never be chosen, so it carries no key either.
    if (!item->enabled) {
      EXPECT_EQ(item->accelerator, "");
    }
  }
}

// The enabled items, checked against the summary of what the page acts on: id, title, key.
TEST(MenuTable, ExactlyTheFortyOneEnabledItems) {
  // An empty key means that the item shows none. Cmd+Shift+O stands here twice, for open-folder
  // and for add-folder; LinuxKeysCollideOnlyWhereIntended checks which of the two answers it on
  // Linux.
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
      {"native.cancel-find-in-files", {"Cancel Find in Files", ""}},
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
      {"native.keyboard-shortcuts", {"Keyboard Shortcuts", ""}},
  };
  // Comparing two whole maps finds missing, additional and changed items in one step and leaves
  // the menu order aside. Two items with the same id would fall into one entry, which the test for
  // unique ids rules out.
  std::map<std::string, std::pair<std::string, std::string>> actual;
  for (const MenuEntry* item : own_items(application_menu())) {
    if (item->enabled) actual[item->id] = {item->title, item->accelerator};
  }
  EXPECT_EQ(actual, expected);
}

TEST(MenuTable, StandardItemsInMenuOrder) {
  // Each entry becomes one line of path, title and key, such as "File: Close Window [Cmd+W]", so a
  // failure shows at once where the item is. Select All is expected twice, in Edit and in
  // Selection.
  std::vector<std::string> seen;
  for (const auto& v : walk(application_menu().menus)) {
    if (v.entry->kind == MenuEntry::Kind::Standard) {
      seen.push_back(v.path + ": " + std::string(display_title(*v.entry)) + " [" + v.entry->accelerator + "]");
    }
  }
  EXPECT_THAT(
      seen, ElementsAre("Vellix Editor: About Vellix Editor []", "Vellix Editor: Services []",
                        "Vellix Editor: Hide Vellix Editor [Cmd+H]", "Vellix Editor: Hide Others [Cmd+Alt+H]",
                        "Vellix Editor: Quit Vellix Editor [Cmd+Q]", "File: Close Window [Cmd+W]", "Edit: Undo [Cmd+Z]",
                        "Edit: Redo [Cmd+Shift+Z]", "Edit: Cut [Cmd+X]", "Edit: Copy [Cmd+C]", "Edit: Paste [Cmd+V]",
                        "Edit: Select All [Cmd+A]", "Selection: Select All [Cmd+A]",
                        "View: Toggle Full Screen [Ctrl+Cmd+F]", "Window: Minimize [Cmd+M]", "Window: Zoom []"));
}

// Close Window comes before Close File, and both "Open Recent" menus hold their fixed entries.
TEST(MenuTable, FileMenuOrderAndFixedRecentMenus) {
  // Index 1 is File, by the order that ElevenTopLevelMenusInOrder checks.
  const auto& file = application_menu().menus[1].children;
  std::vector<std::string> file_titles;
  for (const auto& entry : file)
    file_titles.push_back(entry.kind == MenuEntry::Kind::Separator ? "-" : std::string(display_title(entry)));
  EXPECT_THAT(file_titles, ElementsAre("New File", "Open File...", "Open Folder...", "Open...", "Open Recent", "-",
                                       "Save", "Save As...", "Save All", "Print...", "-", "New Window", "Close Window",
                                       "-", "Close File", "Reopen Closed Tab", "Revert File", "Close All Files"));

  std::map<std::string, std::vector<std::string>> recent;
  for (const auto& v : walk(application_menu().menus)) {
    // Matches the entries inside the two recent menus. The submenu entry itself has only "File" or
    // "Project" as its path and is left out.
    if (v.path.ends_with("/Open Recent")) {
      recent[v.path].push_back(v.entry->kind == MenuEntry::Kind::Separator ? "-" : v.entry->id);
    }
  }
  // If the menu were gone, [] would add an empty list and the comparison would fail in the normal
  // way.
  EXPECT_THAT(recent["File/Open Recent"], ElementsAre("native.reopen-closed-file", "-", "native.clear-recent"));
  EXPECT_THAT(recent["Project/Open Recent"],
              ElementsAre("native.project-recent-empty", "-", "native.clear-recent-projects"));
}

// Own items are named by their id, which is unique. Standard items go by the title shown, so both
// Select All items have the same name here.
std::string item_name(const MenuEntry& entry) {
  return entry.kind == MenuEntry::Kind::Own ? entry.id : std::string(display_title(entry));
}

// On Linux, with "Cmd" read as Control and the remaps applied, only the intended keys are shared,
// and each key is answered by exactly one item.
TEST(MenuTable, LinuxKeysCollideOnlyWhereIntended) {
  auto assignments = linux_key_assignments(linux_menu());
  ASSERT_TRUE(assignments.ok()) << assignments.error();

  // `shown` takes every item that displays a key, `answering` only the one that reacts to it. A
  // key may be shown twice but has to be answered once.
  std::map<std::string, std::vector<std::string>> shown;
  std::map<std::string, std::vector<std::string>> answering;
  for (const auto& a : assignments.value()) {
    // The key's text serves as the map key, so items whose keys become equal on Linux meet under
    // one spelling.
    const std::string key = accelerator_text(a.key);
    shown[key].push_back(item_name(*a.entry));
    if (a.answers) answering[key].push_back(item_name(*a.entry));
  }
  std::map<std::string, std::vector<std::string>> shared;
  for (const auto& [key, items] : shown) {
    SCOPED_TRACE(key);
    // Catches both mistakes: two items answering, and none, since [] gives an empty list for a key
    // that nobody answers.
    EXPECT_EQ(answering[key].size(), 1u);
    if (items.size() > 1) shared[key] = items;
  }
  // The map has to match exactly, so a new item that happens to share a key fails here until the
  // clash is either removed or listed.
  EXPECT_EQ(shared, (std::map<std::string, std::vector<std::string>>{
                        {"Ctrl+A", {"Select All", "Select All"}},
                        {"Ctrl+Shift+O", {"native.open-folder", "native.add-folder"}},
                    }));
  EXPECT_THAT(answering["Ctrl+Shift+O"], ElementsAre("native.open-folder"));

  // The Edit menu's Select All answers; the Selection menu's shows the key.
  const MenuEntry* edit_select_all = nullptr;
  // The two Select All items have the same title and kind, so only the path tells them apart. The
  // comparison of pointers further down relies on linux_menu() giving the same objects at each
  // call.
  for (const auto& v : walk(linux_menu().menus)) {
    if (v.path == "Edit" && v.entry->kind == MenuEntry::Kind::Standard &&
        v.entry->standard == StandardKind::SelectAll) {
      edit_select_all = v.entry;
    }
  }
  ASSERT_NE(edit_select_all, nullptr);
  for (const auto& a : assignments.value()) {
    if (a.entry->kind == MenuEntry::Kind::Standard && a.entry->standard == StandardKind::SelectAll) {
      EXPECT_EQ(a.answers, a.entry == edit_select_all);
    }
  }

  // The Linux keys, and the items they made way for.
  const std::map<std::string, std::vector<std::string>> linux_keys = {
      {"F3", {"native.find-next"}},
      {"Shift+F3", {"native.find-previous"}},
      {"F11", {"Toggle Full Screen"}},
      {"Ctrl+G", {"native.goto-line"}},
      {"Ctrl+F", {"native.find"}},
      {"Ctrl+Up", {"native.swap-line-up"}},
      {"Ctrl+W", {"native.close-file"}},
      {"Ctrl+Shift+W", {"Close Window"}},
      {"Ctrl+H", {"native.replace"}},
      {"Ctrl+PageDown", {"native.next-file"}},
      {"Ctrl+PageUp", {"native.previous-file"}},
      {"Ctrl+Q", {"Quit Vellix Editor"}},
      {"Ctrl+,", {"settings"}},
  };
  // Folding alone would cause clashes. Find Next has Cmd+G, which would become the Ctrl+G of Goto
  // Line, so it moves to F3; Toggle Full Screen would land on the Ctrl+F of Find and moves to F11.
  // Close File and Close Window both start from Cmd+W, and the window takes Ctrl+Shift+W.
  for (const auto& [key, items] : linux_keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(shown[key], items);
  }
}

// Keys the desktop takes before any window sees them never reach the menu, so no item may show one.
TEST(MenuTable, NoLinuxKeyIsOneTheDesktopTakes) {
  auto assignments = linux_key_assignments(linux_menu());
  ASSERT_TRUE(assignments.ok()) << assignments.error();
  // Next File shows why this matters: its Cmd+Alt+Right would fold to Ctrl+Alt+Right, which is in
  // this set, so on Linux it has Ctrl+PageDown. The entries need the spelling of accelerator_text,
  // with Ctrl before Alt, or they would never match.
  const std::set<std::string> desktop_keys = {"Ctrl+Alt+Left", "Ctrl+Alt+Right", "Ctrl+Alt+Up", "Ctrl+Alt+Down",
                                              "Ctrl+Alt+T",    "Ctrl+Alt+L",     "Ctrl+Alt+D",  "Ctrl+Alt+Delete"};
  for (const auto& a : assignments.value()) {
    EXPECT_FALSE(desktop_keys.contains(accelerator_text(a.key))) << item_name(*a.entry);
  }
}

// Looks at one level only: a submenu gives its title and not its items. Separators become "-", so
// their places can be checked too.
std::vector<std::string> titles_of(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> titles;
  for (const auto& entry : entries) {
    titles.push_back(entry.kind == MenuEntry::Kind::Separator ? "-" : std::string(display_title(entry)));
  }
  return titles;
}

// Returns nullptr when there is no such menu, so callers assert on the result before they use it.
// Finding by title keeps these tests independent of the order of the menus.
const MenuEntry* linux_top(const std::string& title) {
  for (const auto& menu : linux_menu().menus) {
    if (menu.title == title) return &menu;
  }
  return nullptr;
}

TEST(LinuxMenu, TopLevelMenusWithoutTheApplicationMenu) {
  EXPECT_THAT(titles_of(linux_menu().menus),
              ElementsAre("File", "Edit", "Selection", "Find", "View", "Goto", "Tools", "Project", "Window", "Help"));
}

// Quit ends File, Settings ends Edit, About ends Help; Close Window and Close File stay apart.
TEST(LinuxMenu, FileEditAndHelpAsGnomeProgramsHaveThem) {
  ASSERT_NE(linux_top("File"), nullptr);
  EXPECT_THAT(titles_of(linux_top("File")->children),
              ElementsAre("New File", "Open File...", "Open Folder...", "-", "Save", "Save As...", "Print...", "-",
                          "Close Window", "-", "Close File", "Reopen Closed Tab", "-", "Quit Vellix Editor"));
  ASSERT_NE(linux_top("Edit"), nullptr);
  const auto edit = titles_of(linux_top("Edit")->children);
  // On a list shorter than two, size() - 2 would wrap round to a huge index.
  ASSERT_GE(edit.size(), 2u);
  EXPECT_EQ(edit[edit.size() - 2], "-");
  EXPECT_EQ(edit.back(), "Settings...");
  ASSERT_NE(linux_top("Help"), nullptr);
  EXPECT_THAT(titles_of(linux_top("Help")->children), ElementsAre("Keyboard Shortcuts", "-", "About Vellix Editor"));
}

// Every enabled item of the table is on the Linux bar once, and nothing that cannot be chosen is.
TEST(LinuxMenu, KeepsEveryEnabledItemAndShowsNothingElse) {
  // The ids are kept in lists and not in sets, so an item that the Linux bar shows twice makes the
  // lists differ.
  std::vector<std::string> table_ids;
  for (const MenuEntry* item : own_items(application_menu())) {
    if (item->enabled) table_ids.push_back(item->id);
  }
  std::vector<std::string> linux_ids;
  for (const auto& v : walk(linux_menu().menus)) {
    const MenuEntry& entry = *v.entry;
    SCOPED_TRACE(v.path + "/" + std::string(display_title(entry)));
    if (entry.kind == MenuEntry::Kind::Own) {
      EXPECT_TRUE(entry.enabled);
      linux_ids.push_back(entry.id);
    }
    if (entry.kind == MenuEntry::Kind::Standard) {
      // These three are in the application menu of the full table, which the Linux bar does not
      // have. About and Quit come from there too but move to Help and File.
      EXPECT_NE(entry.standard, StandardKind::Services);
      EXPECT_NE(entry.standard, StandardKind::Hide);
      EXPECT_NE(entry.standard, StandardKind::HideOthers);
    }
    if (entry.kind == MenuEntry::Kind::Submenu) {
      EXPECT_FALSE(entry.children.empty());
    }
  }
  // Sorted because items may change their place: Settings, for one, moves from the application
  // menu to Edit.
  std::sort(table_ids.begin(), table_ids.end());
  std::sort(linux_ids.begin(), linux_ids.end());
  EXPECT_EQ(linux_ids, table_ids);
}

// Checks one level of the menu and calls itself for each submenu. The path serves only to name the
// level in a failure.
void expect_tidy_with_mnemonics(const std::vector<MenuEntry>& entries, const std::string& path) {
  SCOPED_TRACE(path);
  ASSERT_FALSE(entries.empty());
  EXPECT_NE(entries.front().kind, MenuEntry::Kind::Separator);
  EXPECT_NE(entries.back().kind, MenuEntry::Kind::Separator);
  // Made anew for each call, so a letter has to be unique among its siblings but may come again in
  // another menu.
  std::set<char> keys;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& entry = entries[i];
    if (entry.kind == MenuEntry::Kind::Separator) {
      EXPECT_NE(entries[i - 1].kind, MenuEntry::Kind::Separator) << "two separators at " << i;
      // A separator has no title and no mnemonic, so the checks below do not apply to it.
      continue;
    }
    const std::string_view title = display_title(entry);
    SCOPED_TRACE(std::string(title));
    // The mnemonic is an index into the title shown, and a negative one means none. The sign is
    // checked first because the cast in the next line would turn -1 into a huge number.
    ASSERT_GE(entry.mnemonic, 0);
    ASSERT_LT(static_cast<std::size_t>(entry.mnemonic), title.size());
    // Lower case makes "S" and "s" count as the same key. The cast to unsigned char is needed
    // because tolower is not defined for negative values, which a plain char may have.
    const char key =
        static_cast<char>(std::tolower(static_cast<unsigned char>(title[static_cast<std::size_t>(entry.mnemonic)])));
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(key)));
    EXPECT_TRUE(keys.insert(key).second) << "mnemonic '" << key << "' taken twice";
    if (entry.kind == MenuEntry::Kind::Submenu) expect_tidy_with_mnemonics(entry.children, path + "/" + entry.title);
  }
}

// Alt+F opens File: every menu and item has a mnemonic of its own among its siblings.
TEST(LinuxMenu, EveryEntryHasAMnemonicAndSeparatorsOnlySeparate) {
  expect_tidy_with_mnemonics(linux_menu().menus, "");
  // A menu missing from the bar gives a zero character through [], which matches none of the
  // expected letters.
  std::map<std::string, char> top;
  for (const auto& menu : linux_menu().menus) top[menu.title] = menu.title[static_cast<std::size_t>(menu.mnemonic)];
  EXPECT_EQ(top["File"], 'F');
  EXPECT_EQ(top["Edit"], 'E');
  EXPECT_EQ(top["View"], 'V');
  EXPECT_EQ(top["Help"], 'H');
}

MenuEntry item(std::string id, bool enabled, std::string accelerator) {
  MenuEntry e;
  e.kind = MenuEntry::Kind::Own;
  e.id = std::move(id);
  // Copied from the member, as the parameter `id` has already been moved from. Tests that depend
  // on the title set it afterwards.
  e.title = e.id;
  e.enabled = enabled;
  e.accelerator = std::move(accelerator);
  return e;
}

// Wraps the items in a single menu, since a definition holds top-level menus and not loose items.
MenuDefinition one_menu(std::vector<MenuEntry> children) {
  MenuEntry menu;
  menu.kind = MenuEntry::Kind::Submenu;
  menu.title = "Test";
  menu.children = std::move(children);
  return MenuDefinition{{menu}};
}

TEST(MenuTable, UnlistedSharedKeyGoesToTheFirstEnabledItem) {
  // On Linux all three keys become Ctrl+J. native.a comes first but is disabled, so native.b gets
  // the key, and native.c comes too late.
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

// Relies on a default MenuEntry being a separator.
MenuEntry separator() { return MenuEntry{}; }

// Gives an entry and not a whole definition, so that menus can be nested in a table.
MenuEntry submenu(std::string title, std::vector<MenuEntry> children) {
  MenuEntry menu;
  menu.kind = MenuEntry::Kind::Submenu;
  menu.title = std::move(title);
  menu.children = std::move(children);
  return menu;
}

// A submenu of disabled items goes, and so do the separators it leaves at an end or side by side;
// titles that share their initials fall back to their other letters, then to none.
TEST(LinuxMenu, LayoutOfASmallTable) {
  MenuEntry save = item("native.save", true, "");
  save.title = "Save";
  MenuEntry save_all = item("native.save-all", true, "");
  save_all.title = "Save All";
  MenuEntry sa = item("native.sa", true, "");
  sa.title = "SA";
  MenuEntry as = item("native.as", true, "");
  as.title = "Ask";
  MenuEntry dots = item("native.dots", true, "");
  dots.title = "...";
  // The first separator has nothing above it and goes. "Gone" has only a disabled item and a
  // separator, so it goes as a whole; the separators around it then stand side by side and become
  // one. The last separator goes because the disabled item after it does.
  const MenuDefinition table{{submenu(
      "Test", {separator(), save, separator(), separator(), submenu("Gone", {item("native.x", false, ""), separator()}),
               separator(), save_all, sa, as, dots, separator(), item("native.off", false, "")})}};
  const MenuDefinition bar = linux_layout(table);
  ASSERT_EQ(bar.menus.size(), 1u);
  const auto& children = bar.menus[0].children;
  EXPECT_THAT(titles_of(children), ElementsAre("Save", "-", "Save All", "SA", "Ask", "..."));
  // Each number is the position of the letter in the title, counted from 0, and -1 means none. The
  // separator has -1 as well, so the list has six entries like the titles above.
  std::vector<int> mnemonics;
  for (const auto& entry : children) mnemonics.push_back(entry.mnemonic);
  // "Save" S; "Save All" A (its second word's initial); "SA": both letters taken; "Ask": its
  // first free letter, "k"; "..." has no letter.
  EXPECT_THAT(mnemonics, ElementsAre(0, -1, 5, -1, 2, -1));
}

TEST(MenuTable, UnreadableKeyFailsNamingTheItem) {
  MenuEntry nested;
  nested.kind = MenuEntry::Kind::Submenu;
  nested.title = "Inner";
  nested.children = {item("native.broken", true, "Cmd+Return")};
  // The readable item comes first and the unreadable one sits in a submenu. One bad key is thus
  // shown to fail the whole call, at any depth, and not to be skipped.
  const MenuDefinition menu = one_menu({item("native.fine", true, "Cmd+J"), nested});
  auto assignments = linux_key_assignments(menu);
  ASSERT_FALSE(assignments.ok());
  // The message goes from the outside in: the id of the item, its whole key text, then the part
  // that could not be read.
  EXPECT_EQ(assignments.error(),
            "menu item \"native.broken\": unreadable accelerator \"Cmd+Return\": unknown key \"Return\"");
}

}  // namespace
}  // namespace vellix::app
