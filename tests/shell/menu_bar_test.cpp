/*
 * Tests the GTK menu bar built from the application's menu table, along with its About dialog. The
 * fixture puts a freshly built bar in a real window and passes hooks that only record: one appends
 * chosen item ids to a list, the other counts close requests. The tests then find items by visible
 * label, activate them or send key combinations through the window's accelerator groups, and
 * compare those two records with tables of expected results. One test stands apart from the
 * fixture because it needs a build that fails. Without a usable display the tests are skipped, not
 * failed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu_table.h"
#include "gtk_harness.h"
#include "platform/linux/menu_bar.h"

namespace vellix::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The hooks keep a pointer to this object, so it has to outlive every bar; file scope ensures
// that. The About test repeats several of these strings as literals, so change both together.
const app::Identity kIdentity{"Vellix Editor",
                              "0.1.1",
                              "com.kestrow.tessary",
                              "vellix-editor",
                              "Vellix Editor",
                              "https://example.invalid/vellix",
                              "Copyright (C) 2026 Kestrow"};

// The label as shown, without GTK's mnemonic marks.
std::string label_of(GtkWidget* item) {
  const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  std::string shown;
  for (const char* c = text ? text : ""; *c != '\0'; ++c) {
    // An underscore is dropped and the character after it is taken literally, so "_File" gives
    // "File" and "a__b" gives "a_b". A lone underscore at the end stops here, before the loop's
    // own increment could step past the terminator.
    if (*c == '_' && *++c == '\0') break;
    shown += *c;
  }
  return shown;
}

std::vector<GtkWidget*> children_of(GtkWidget* shell) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  // Frees only the list links; the widgets still belong to the container.
  g_list_free(list);
  return out;
}

// Every menu item below `shell`, depth first.
void collect(GtkWidget* shell, std::vector<GtkWidget*>& out) {
  for (GtkWidget* child : children_of(shell)) {
    // Separators have no label and cannot be chosen, so the label and sensitivity checks must not
    // see them.
    if (GTK_IS_SEPARATOR_MENU_ITEM(child)) continue;
    out.push_back(child);
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(child))) collect(sub, out);
  }
}

// A shown window with the application's bar, recording what the bar asks of the application.
class MenuBarTest : public ::testing::Test {
 protected:
  // Skipping or a failed assertion returns early from here, but TearDown still runs, which is why
  // it checks the window for null.
  void SetUp() override {
    if (!testing::ensure_gtk()) GTEST_SKIP() << "no X display and Xvfb could not be started";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    MenuBarHooks hooks{[this](const std::string& id) { own_items_.push_back(id); }, [this] { ++close_requests_; },
                       &kIdentity};
    auto bar = build_menu_bar(app::application_menu(), GTK_WINDOW(window_), nullptr, hooks);
    ASSERT_TRUE(bar.ok()) << bar.error();
    bar_ = bar.value();
    // From here the window owns the bar, so destroying the window in TearDown is enough.
    gtk_container_add(GTK_CONTAINER(window_), bar_);
    ASSERT_TRUE(testing::show_and_wait(window_));
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    testing::pump_pending();
  }

  GtkWidget* item(const std::string& label, int nth = 0) {
    std::vector<GtkWidget*> all;
    collect(bar_, all);
    for (GtkWidget* w : all) {
      // The count drops only on a label match, because && stops at the first false operand. With
      // nth = 1 the first match compares 1 with 0 and moves on, and the second compares 0 with 0
      // and is returned.
      if (label_of(w) == label && nth-- == 0) return w;
    }
    // This records a failure without ending the test, so callers must check for null before using
    // the result.
    ADD_FAILURE() << "no item " << label;
    return nullptr;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* bar_ = nullptr;
  std::vector<std::string> own_items_;
  int close_requests_ = 0;
};

// The bar shows the Linux layout: no application menu, nothing that cannot be chosen, and each
// title with its mnemonic.
TEST_F(MenuBarTest, ShowsTheLinuxLayoutWithMnemonics) {
  std::vector<std::string> top;
  for (GtkWidget* w : children_of(bar_)) top.push_back(label_of(w));
  EXPECT_THAT(top,
              ElementsAre("File", "Edit", "Selection", "Find", "View", "Goto", "Tools", "Project", "Window", "Help"));
  // Reads the raw label, since label_of would strip the very mark being checked.
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(children_of(bar_).front())), "_File");
  EXPECT_TRUE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(children_of(bar_).front())));

  std::vector<GtkWidget*> all;
  collect(bar_, all);
  for (GtkWidget* w : all) {
    SCOPED_TRACE(label_of(w));
    EXPECT_TRUE(gtk_widget_get_sensitive(w));
    EXPECT_NE(std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(w))).find('_'), std::string::npos);
  }
  // Two items share this label, in different places in the tree; this asks for the second.
  EXPECT_NE(item("Select All", 1), nullptr);
  EXPECT_NE(item("Keyboard Shortcuts"), nullptr);
}

TEST_F(MenuBarTest, ChoosingItems) {
  struct Case {
    const char* label;
    std::vector<std::string> own_items;
    int close_requests;
  };
  const Case cases[] = {
      {"Print...", {"native.print"}, 0},
      {"Settings...", {"settings"}, 0},
      {"Word Wrap", {"native.toggle-word-wrap"}, 0},
      {"Keyboard Shortcuts", {"native.keyboard-shortcuts"}, 0},
      {"Copy", {}, 0},  // standard: acts on the web view, nothing for the page
      {"Close Window", {}, 1},
      {"Quit Vellix Editor", {}, 1},  // goes through the window's close request
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // All rows share one bar, so both records are cleared to keep an earlier choice out of this
    // row's result.
    own_items_.clear();
    close_requests_ = 0;
    GtkWidget* w = item(c.label);
    ASSERT_NE(w, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(w));
    testing::pump_pending();
    EXPECT_EQ(own_items_, c.own_items);
    EXPECT_EQ(close_requests_, c.close_requests);
  }
}

// Whole lists are compared, so a key answered by two items would leave two ids and fail, as would
// an id reported alongside a close request.
TEST_F(MenuBarTest, KeysReachOneItemOnce) {
  struct Case {
    guint keyval;
    guint modifiers;
    std::vector<std::string> own_items;
    int close_requests;
  };
  const Case cases[] = {
      {GDK_KEY_s, GDK_CONTROL_MASK, {"native.save"}, 0},
      {GDK_KEY_comma, GDK_CONTROL_MASK, {"settings"}, 0},
      {GDK_KEY_w, GDK_CONTROL_MASK, {"native.close-file"}, 0},
      {GDK_KEY_w, GDK_CONTROL_MASK | GDK_SHIFT_MASK, {}, 1},  // Close Window
      {GDK_KEY_o, GDK_CONTROL_MASK | GDK_SHIFT_MASK, {"native.open-folder"}, 0},
      {GDK_KEY_g, GDK_CONTROL_MASK, {"native.goto-line"}, 0},
      {GDK_KEY_F3, 0, {"native.find-next"}, 0},
      {GDK_KEY_h, GDK_CONTROL_MASK, {"native.replace"}, 0},
      {GDK_KEY_Page_Down, GDK_CONTROL_MASK, {"native.next-file"}, 0},
      {GDK_KEY_Page_Up, GDK_CONTROL_MASK, {"native.previous-file"}, 0},
      {GDK_KEY_f, GDK_CONTROL_MASK, {"native.find"}, 0},
      {GDK_KEY_slash, GDK_CONTROL_MASK | GDK_MOD1_MASK, {"native.toggle-block-comment"}, 0},
      {GDK_KEY_Up, GDK_CONTROL_MASK, {"native.swap-line-up"}, 0},
      {GDK_KEY_Right, GDK_CONTROL_MASK | GDK_MOD1_MASK, {}, 0},  // the desktop's workspace key
      {GDK_KEY_space, GDK_CONTROL_MASK, {"native.show-completions"}, 0},
      {GDK_KEY_q, GDK_CONTROL_MASK, {}, 1},
      {GDK_KEY_j, GDK_CONTROL_MASK, {}, 0},  // no item
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(gtk_accelerator_name(c.keyval, GdkModifierType(c.modifiers)));
    own_items_.clear();
    close_requests_ = 0;
    // Goes straight to the accelerator groups attached to the window, so neither keyboard focus
    // nor a real key event is involved.
    gtk_accel_groups_activate(G_OBJECT(window_), c.keyval, GdkModifierType(c.modifiers));
    testing::pump_pending();
    EXPECT_EQ(own_items_, c.own_items);
    EXPECT_EQ(close_requests_, c.close_requests);
  }
}

// Items whose key another item answers still show it.
TEST_F(MenuBarTest, SharedKeysAreShownOnTheOtherItems) {
  struct Case {
    const char* label;
    int nth;
    guint keyval;
    guint modifiers;
  };
  const Case cases[] = {
      {"Add Folder to Project...", 0, GDK_KEY_o, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
      {"Select All", 1, GDK_KEY_a, GDK_CONTROL_MASK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    GtkWidget* w = item(c.label, c.nth);
    ASSERT_NE(w, nullptr);
    GtkWidget* accel_label = gtk_bin_get_child(GTK_BIN(w));
    ASSERT_TRUE(GTK_IS_ACCEL_LABEL(accel_label));
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    // Reads the key set directly on the label for display, not one bound through an accelerator
    // group. That is how an item can show Ctrl+Shift+O while "native.open-folder" is the one that
    // answers it.
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(accel_label), &key, &mods);
    EXPECT_EQ(key, c.keyval);
    EXPECT_EQ(mods, GdkModifierType(c.modifiers));
  }
}

TEST_F(MenuBarTest, AboutShowsNameAndVersionOnce) {
  GtkWidget* dialog = show_about_dialog(GTK_WINDOW(window_), kIdentity);
  ASSERT_TRUE(GTK_IS_ABOUT_DIALOG(dialog));
  EXPECT_STREQ(gtk_about_dialog_get_program_name(GTK_ABOUT_DIALOG(dialog)), "Vellix Editor");
  EXPECT_STREQ(gtk_about_dialog_get_version(GTK_ABOUT_DIALOG(dialog)), "0.1.1");
  EXPECT_STREQ(gtk_about_dialog_get_website(GTK_ABOUT_DIALOG(dialog)), "https://example.invalid/vellix");
  EXPECT_STREQ(gtk_about_dialog_get_copyright(GTK_ABOUT_DIALOG(dialog)), "Copyright (C) 2026 Kestrow");
  EXPECT_NE(gtk_about_dialog_get_license(GTK_ABOUT_DIALOG(dialog)), nullptr);
  // While the dialog is open, a second call must hand back the same one instead of stacking
  // another.
  EXPECT_EQ(show_about_dialog(GTK_WINDOW(window_), kIdentity), dialog);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  testing::pump_pending();
  // The old pointer is not used after the close response. The new one is checked only by type,
  // since a new dialog could land at the same address.
  GtkWidget* again = show_about_dialog(GTK_WINDOW(window_), kIdentity);
  EXPECT_TRUE(GTK_IS_ABOUT_DIALOG(again));
  gtk_widget_destroy(again);
}

TEST(MenuBarBuild, UnreadableKeyLeavesTheWindowUntouched) {
  if (!testing::ensure_gtk()) GTEST_SKIP() << "no X display and Xvfb could not be started";
  app::MenuEntry broken;
  broken.kind = app::MenuEntry::Kind::Own;
  broken.id = "native.broken";
  broken.title = "Broken";
  // The error expected below names "Enter" alone, so the modifier is accepted and the key name is
  // what fails.
  broken.accelerator = "Cmd+Enter";
  app::MenuEntry menu;
  menu.kind = app::MenuEntry::Kind::Submenu;
  menu.title = "File";
  menu.children = {broken};

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Empty hooks will do, as no item is ever activated.
  auto bar = build_menu_bar(app::MenuDefinition{{menu}}, GTK_WINDOW(window), nullptr, MenuBarHooks{{}, {}, &kIdentity});
  ASSERT_FALSE(bar.ok());
  EXPECT_EQ(bar.error(), "menu item \"native.broken\": unreadable accelerator \"Cmd+Enter\": unknown key \"Enter\"");
  // No accelerator group may stay attached to the window after a failed build.
  EXPECT_EQ(gtk_accel_groups_from_object(G_OBJECT(window)), nullptr);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace vellix::shell
