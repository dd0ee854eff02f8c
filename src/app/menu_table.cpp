/*
 * Builds the application's menu tree and works out which item answers each key on Linux. The tree
 * is written once with macOS-style "Cmd" accelerators, and the Linux keys are computed from it:
 * collect_accelerated walks the tree in menu order, linux_accelerator_text swaps in remapped keys,
 * and linux_key_assignments parses each text, folds Cmd into Control and settles keys that several
 * items share. The remap and shared-key tables find items through refers_to, so an id changed in
 * the tree has to change there too. The assignments hold pointers into the tree, which therefore
 * has to outlive them.
 */
#include "app/menu_table.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace vellix::app {

namespace {

// The id decides what menu_event_for makes of the item: apart from "settings" it has to begin with
// "native.", or choosing the item gives no event. An empty accelerator keeps the item out of the
// key assignments unless kLinuxKeyRemaps gives it a key.
MenuEntry own(std::string id, std::string title, bool enabled, std::string accelerator = {}) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Own;
  entry.id = std::move(id);
  entry.title = std::move(title);
  entry.enabled = enabled;
  entry.accelerator = std::move(accelerator);
  return entry;
}

// A permanently disabled own item; none of them has an accelerator.
MenuEntry off(std::string id, std::string title) { return own(std::move(id), std::move(title), false); }

// Leaves `enabled` alone, because entry_enabled lets standard items pass whatever that field
// holds. An empty title is meaningful: display_title then falls back to standard_label.
MenuEntry standard(StandardKind kind, std::string title = {}, std::string accelerator = {}) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Standard;
  entry.standard = kind;
  entry.title = std::move(title);
  entry.accelerator = std::move(accelerator);
  return entry;
}

// Relies on a default-constructed MenuEntry being a separator, so a different default kind there
// would change each separator in the menu.
MenuEntry separator() { return MenuEntry{}; }

// Takes no accelerator, since collect_accelerated descends into a submenu without looking for one.
MenuEntry submenu(std::string title, std::vector<MenuEntry> children) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Submenu;
  entry.title = std::move(title);
  entry.children = std::move(children);
  return entry;
}

// Order here matters beyond looks: where enabled items share a key and kLinuxSharedKeys names no
// taker for it, the first in this list answers. Accelerator texts are not checked while the tree
// is built; one that cannot be parsed shows up later as an error from linux_key_assignments.
MenuDefinition build_application_menu() {
  using K = StandardKind;
  MenuDefinition menu;
  // Titles may repeat, as "Open Recent" does under File and Project, because items are told apart
  // by id. The initializer lists copy their nested entries, a cost paid once since
  // application_menu keeps the result.
  menu.menus = {
      submenu("Vellix Editor",
              {
                  standard(K::About, "About Vellix Editor"),
                  separator(),
                  own("settings", "Settings...", true, "Cmd+,"),
                  separator(),
                  standard(K::Services, "Services"),
                  separator(),
                  standard(K::Hide, "Hide Vellix Editor", "Cmd+H"),
                  standard(K::HideOthers, "Hide Others", "Cmd+Alt+H"),
                  separator(),
                  standard(K::Quit, "Quit Vellix Editor", "Cmd+Q"),
              }),
      submenu("File",
              {
                  own("native.new-file", "New File", true, "Cmd+N"),
                  own("native.open-file", "Open File...", true, "Cmd+O"),
                  own("native.open-folder", "Open Folder...", true, "Cmd+Shift+O"),
                  off("native.open", "Open..."),
                  submenu("Open Recent",
                          {
                              off("native.reopen-closed-file", "Reopen Closed File"),
                              separator(),
                              off("native.clear-recent", "Clear Items"),
                          }),
                  separator(),
                  own("native.save", "Save", true, "Cmd+S"),
                  own("native.save-as", "Save As...", true, "Cmd+Shift+S"),
                  off("native.save-all", "Save All"),
                  own("native.print", "Print...", true),
                  separator(),
                  off("native.new-window", "New Window"),
                  standard(K::CloseWindow, "Close Window", "Cmd+W"),
                  separator(),
                  own("native.close-file", "Close File", true, "Cmd+W"),
                  off("native.revert-file", "Revert File"),
                  off("native.close-all-files", "Close All Files"),
              }),
      submenu("Edit",
              {
                  standard(K::Undo, {}, "Cmd+Z"),
                  standard(K::Redo, {}, "Cmd+Shift+Z"),
                  separator(),
                  standard(K::Cut, {}, "Cmd+X"),
                  standard(K::Copy, {}, "Cmd+C"),
                  standard(K::Paste, {}, "Cmd+V"),
                  standard(K::SelectAll, {}, "Cmd+A"),
                  separator(),
                  submenu("Line",
                          {
                              own("native.indent", "Indent", true, "Cmd+]"),
                              own("native.unindent", "Unindent", true, "Cmd+["),
                              off("native.reindent", "Reindent"),
                              own("native.swap-line-up", "Swap Line Up", true, "Ctrl+Cmd+Up"),
                              own("native.swap-line-down", "Swap Line Down", true, "Ctrl+Cmd+Down"),
                              own("native.duplicate-line", "Duplicate Line", true, "Cmd+Shift+D"),
                              own("native.delete-line", "Delete Line", true, "Ctrl+Shift+K"),
                              off("native.join-lines", "Join Lines"),
                          }),
                  submenu("Comment",
                          {
                              own("native.toggle-comment", "Toggle Comment", true, "Cmd+/"),
                              own("native.toggle-block-comment", "Toggle Block Comment", true, "Cmd+Alt+/"),
                          }),
                  submenu("Convert Case",
                          {
                              off("native.title-case", "Title Case"),
                              off("native.upper-case", "Upper Case"),
                              off("native.lower-case", "Lower Case"),
                              off("native.swap-case", "Swap Case"),
                          }),
                  separator(),
                  own("native.show-completions", "Show Completions", true, "Ctrl+Space"),
                  off("native.sort-lines", "Sort Lines"),
              }),
      submenu("Selection",
              {
                  off("native.split-selection-into-lines", "Split into Lines"),
                  off("native.single-selection", "Single Selection"),
                  separator(),
                  standard(K::SelectAll, {}, "Cmd+A"),
                  off("native.expand-selection", "Expand Selection"),
                  off("native.expand-selection-line", "Expand Selection to Line"),
                  off("native.expand-selection-word", "Expand Selection to Word"),
                  off("native.expand-selection-block", "Expand Selection to Block"),
                  off("native.expand-selection-scope", "Expand Selection to Scope"),
                  off("native.expand-selection-brackets", "Expand Selection to Brackets"),
                  off("native.expand-selection-indentation", "Expand Selection to Indentation"),
                  separator(),
                  off("native.add-previous-line", "Add Previous Line"),
                  off("native.add-next-line", "Add Next Line"),
              }),
      submenu("Find",
              {
                  own("native.find", "Find...", true, "Cmd+F"),
                  own("native.find-next", "Find Next", true, "Cmd+G"),
                  own("native.find-previous", "Find Previous", true, "Cmd+Shift+G"),
                  off("native.incremental-find", "Incremental Find"),
                  separator(),
                  own("native.replace", "Replace...", true, "Cmd+Alt+F"),
                  off("native.replace-next", "Replace Next"),
                  separator(),
                  off("native.quick-find", "Quick Find"),
                  off("native.quick-find-all", "Quick Find All"),
                  off("native.quick-add-next", "Quick Add Next"),
                  separator(),
                  own("native.find-in-files", "Find in Files...", true, "Cmd+Shift+F"),
                  submenu("Find Results",
                          {
                              off("native.show-find-results", "Show Find Results"),
                              off("native.next-result", "Next Result"),
                              off("native.previous-result", "Previous Result"),
                          }),
                  off("native.cancel-find-in-files", "Cancel Find in Files"),
              }),
      submenu("View",
              {
                  submenu("Side Bar",
                          {
                              own("native.toggle-sidebar", "Toggle Side Bar", true, "Cmd+K"),
                              own("native.show-open-files", "Show Open Files", true),
                          }),
                  off("native.toggle-minimap", "Toggle Minimap"),
                  off("native.toggle-tabs", "Toggle Tabs"),
                  off("native.toggle-status-bar", "Toggle Status Bar"),
                  separator(),
                  standard(K::FullScreen, {}, "Ctrl+Cmd+F"),
                  off("native.distraction-free", "Enter Distraction Free Mode"),
                  separator(),
                  submenu("Layout",
                          {
                              off("native.layout-single", "Single"),
                              off("native.layout-columns-2", "Columns: 2"),
                              off("native.layout-columns-3", "Columns: 3"),
                              off("native.layout-rows-2", "Rows: 2"),
                              off("native.layout-grid-4", "Grid: 4"),
                          }),
                  submenu("Indentation",
                          {
                              off("native.indent-spaces", "Indent Using Spaces"),
                              separator(),
                              own("native.tab-size-2", "Tab Width: 2", true),
                              own("native.tab-size-4", "Tab Width: 4", true),
                              own("native.tab-size-8", "Tab Width: 8", true),
                          }),
                  own("native.toggle-word-wrap", "Word Wrap", true),
              }),
      submenu("Goto",
              {
                  own("native.goto-anything", "Goto Anything...", true, "Cmd+P"),
                  separator(),
                  off("native.goto-symbol", "Goto Symbol..."),
                  off("native.goto-symbol-project", "Goto Symbol in Project..."),
                  off("native.goto-definition", "Goto Definition..."),
                  off("native.goto-reference", "Goto Reference..."),
                  own("native.goto-line", "Goto Line...", true, "Ctrl+G"),
                  separator(),
                  off("native.jump-back", "Jump Back"),
                  off("native.jump-forward", "Jump Forward"),
                  submenu("Switch File",
                          {
                              own("native.next-file", "Next File", true, "Cmd+Alt+Right"),
                              own("native.previous-file", "Previous File", true, "Cmd+Alt+Left"),
                          }),
                  submenu("Bookmarks",
                          {
                              off("native.toggle-bookmark", "Toggle Bookmark"),
                              off("native.next-bookmark", "Next Bookmark"),
                              off("native.previous-bookmark", "Previous Bookmark"),
                              off("native.clear-bookmarks", "Clear Bookmarks"),
                          }),
                  separator(),
                  off("native.matching-bracket", "Jump to Matching Bracket"),
              }),
      submenu("Tools",
              {
                  own("native.command-palette", "Command Palette...", true, "Cmd+Shift+P"),
                  off("native.snippets", "Snippets..."),
                  separator(),
                  submenu("Build System",
                          {
                              off("native.build-system-auto", "Automatic"),
                              off("native.new-build-system", "New Build System..."),
                          }),
                  off("native.build", "Build"),
                  off("native.build-with", "Build With..."),
                  off("native.cancel-build", "Cancel Build"),
                  separator(),
                  off("native.record-macro", "Record Macro"),
                  off("native.playback-macro", "Playback Macro"),
                  off("native.save-macro", "Save Macro..."),
                  separator(),
                  submenu("Developer",
                          {
                              off("native.new-plugin", "New Plugin..."),
                              off("native.new-snippet", "New Snippet..."),
                              off("native.new-syntax", "New Syntax..."),
                              off("native.show-scope-name", "Show Scope Name"),
                          }),
              }),
      submenu("Project",
              {
                  off("native.open-project", "Open Project..."),
                  off("native.switch-project", "Switch Project..."),
                  off("native.quick-switch-project", "Quick Switch Project..."),
                  submenu("Open Recent",
                          {
                              off("native.project-recent-empty", "Recent projects will appear here"),
                              separator(),
                              off("native.clear-recent-projects", "Clear Items"),
                          }),
                  separator(),
                  off("native.save-project-as", "Save Project As..."),
                  off("native.close-project", "Close Project"),
                  off("native.edit-project", "Edit Project"),
                  separator(),
                  own("native.add-folder", "Add Folder to Project...", true, "Cmd+Shift+O"),
                  off("native.remove-folders", "Remove all Folders from Project"),
                  own("native.refresh-folders", "Refresh Folders", true),
              }),
      submenu("Window",
              {
                  standard(K::Minimize, {}, "Cmd+M"),
                  standard(K::Zoom),
              }),
      submenu("Help", {}),
  };
  return menu;
}

// The Linux key changes, all in one place. With "Cmd" read as Control:
// - "Cmd+G" (Find Next) would equal "Ctrl+G" (Goto Line). Find Next takes F3, the key Linux
//   editors and the editor component itself use for it, so Control+G means Goto Line both in the
//   menu and inside the editor.
// - "Ctrl+Cmd+F" (Toggle Full Screen) would equal "Cmd+F" (Find...). Full screen takes F11, the
//   usual Linux key for it.
constexpr std::array<KeyRemap, 2> kLinuxKeyRemaps{{
    {std::string_view("native.find-next"), "F3"},
    {StandardKind::FullScreen, "F11"},
}};

// Keys shared on purpose. Close File answers Control+W: closing the current tab is what editors do
// with that key and loses less than closing the window. The two folder items open the same picker.
// The two Select All items are the same action (first in menu order answers).
constexpr std::array<SharedKey, 2> kLinuxSharedKeys{{
    {"Ctrl+W", std::string_view("native.close-file")},
    {"Ctrl+Shift+O", std::string_view("native.open-folder")},
}};

// Walks depth first and appends in menu order, which linux_key_assignments depends on to find the
// first enabled item. `out` receives pointers to the entries themselves, so the tree has to stay
// alive and unchanged while they are used. Disabled items are collected too; whether one may
// answer is decided later.
void collect_accelerated(const std::vector<MenuEntry>& entries, std::vector<const MenuEntry*>& out) {
  for (const auto& entry : entries) {
    // Submenus need their own branch because linux_accelerator_text gives nothing for them;
    // without it, nested items such as Indent under Edit's Line would get no key.
    if (entry.kind == MenuEntry::Kind::Submenu) {
      collect_accelerated(entry.children, out);
    } else if (!linux_accelerator_text(entry).empty()) {
      out.push_back(&entry);
    }
  }
}

// The flag counts for own items only. Separators and submenus would pass as well, but
// collect_accelerated keeps them from reaching this check.
bool entry_enabled(const MenuEntry& entry) { return entry.kind != MenuEntry::Kind::Own || entry.enabled; }

}  // namespace

// The tree is built on the first call and lives until the program exits, so pointers that
// linux_key_assignments takes into it stay valid. C++ makes the initialization of a local static
// thread-safe.
const MenuDefinition& application_menu() {
  static const MenuDefinition menu = build_application_menu();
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
  // Reached only for a value without a case above. The item then has an empty label, where running
  // off the end of the function would be undefined behaviour.
  return {};
}

// A title set in the tree wins over the label: About shows "About Vellix Editor", not "About". An
// own item or submenu with an empty title stays empty. The view may point into `entry`, so it must
// not be kept longer than the entry.
std::string_view display_title(const MenuEntry& entry) {
  if (entry.kind == MenuEntry::Kind::Standard && entry.title.empty()) return standard_label(entry.standard);
  return entry.title;
}

// A reference by kind can match several entries: StandardKind::SelectAll fits both the item under
// Edit and the one under Selection.
bool refers_to(const ItemRef& ref, const MenuEntry& entry) {
  if (const auto* id = std::get_if<std::string_view>(&ref)) {
    return entry.kind == MenuEntry::Kind::Own && entry.id == *id;
  }
  // The entry's kind has to be tested as well, because own items also carry a `standard` field,
  // which own() leaves at its initial value and which could equal the wanted kind.
  return entry.kind == MenuEntry::Kind::Standard && entry.standard == std::get<StandardKind>(ref);
}

std::span<const KeyRemap> linux_key_remaps() { return kLinuxKeyRemaps; }

// Each element names a preferred item, not a guaranteed one: linux_key_assignments falls back to
// menu order when that item is disabled or does not have the key.
std::span<const SharedKey> linux_shared_keys() { return kLinuxSharedKeys; }

// Gives the text before parsing and folding, so Save still yields "Cmd+S", while Find Next yields
// "F3" in place of its "Cmd+G". An empty result means the item has no key. The view can point into
// `entry`, which has to outlive it.
std::string_view linux_accelerator_text(const MenuEntry& entry) {
  if (entry.kind != MenuEntry::Kind::Own && entry.kind != MenuEntry::Kind::Standard) return {};
  // Remaps are looked up before the item's own text, so the table can also give a key to an item
  // that has none in the tree.
  for (const auto& remap : kLinuxKeyRemaps) {
    if (refers_to(remap.item, entry)) return remap.accelerator;
  }
  return entry.accelerator;
}

// Returns one element for each item with a key, in menu order, including items that do not answer
// it. At most one element per key has `answers` set, and none has it when all the items with that
// key are disabled. The `entry` pointers lead into `menu`, so a temporary menu would leave them
// dangling.
Result<std::vector<KeyAssignment>> linux_key_assignments(const MenuDefinition& menu) {
  std::vector<const MenuEntry*> entries;
  collect_accelerated(menu.menus, entries);

  std::vector<KeyAssignment> assignments;
  assignments.reserve(entries.size());
  for (const MenuEntry* entry : entries) {
    auto parsed = parse_accelerator(linux_accelerator_text(*entry));
    // One unreadable accelerator fails the whole call, and no partial list is returned.
    if (!parsed.ok()) {
      // Standard items are given no id, so the message names them by the title shown, such as
      // "Undo".
      const std::string_view name = entry->kind == MenuEntry::Kind::Own ? std::string_view(entry->id) : display_title(*entry);
      return fail("menu item \"" + std::string(name) + "\": " + parsed.error());
    }
    // Folding has to come before grouping: the tree's "Cmd+W" becomes Ctrl+W, the form in which
    // kLinuxSharedKeys is written.
    assignments.push_back({entry, fold_command_into_control(parsed.value()), false});
  }

  // Pick the one entry that answers each key: the listed taker of a shared key if it is enabled
  // and shows that key, else the first enabled entry in menu order.
  std::map<std::string, std::vector<KeyAssignment*>> by_key;
  // Addresses are taken only now that `assignments` is complete; adding to the vector after this
  // could move its elements and leave the map with dangling pointers. Each group inherits the
  // vector's menu order.
  for (auto& assignment : assignments) by_key[accelerator_text(assignment.key)].push_back(&assignment);
  // For Ctrl+W the group is Close Window, then Close File. Both are enabled, but kLinuxSharedKeys
  // names Close File, so it answers and Close Window keeps `answers` false. Ctrl+A has no such
  // element: its group is Edit's Select All, then Selection's, and the first answers.
  for (auto& [key, group] : by_key) {
    KeyAssignment* taker = nullptr;
    for (const auto& shared : kLinuxSharedKeys) {
      // This compares text, so a key in kLinuxSharedKeys has to be spelled exactly as
      // accelerator_text writes it. Any other spelling is skipped without an error and leaves the
      // key to menu order.
      if (shared.accelerator != key) continue;
      for (KeyAssignment* candidate : group) {
        // Searching only this group ensures that the listed item really has the key. A disabled
        // one is passed over, which leaves the key free for another item.
        if (refers_to(shared.taker, *candidate->entry) && entry_enabled(*candidate->entry)) taker = candidate;
      }
    }
    if (taker == nullptr) {
      // A disabled item earlier in the menu does not block the key: if the first of two is
      // disabled, the second answers.
      auto first = std::find_if(group.begin(), group.end(), [](KeyAssignment* a) { return entry_enabled(*a->entry); });
      if (first != group.end()) taker = *first;
    }
    // Still null when each item in the group is disabled; the key then has no answering item.
    if (taker != nullptr) taker->answers = true;
  }
  return assignments;
}

}  // namespace vellix::app
