#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/menu_table.h"
#include "gtk_harness.h"
#include "platform/linux/key_routing.h"
#include "platform/linux/menu_bar.h"

namespace vellix::shell {
namespace {

const app::Identity kIdentity{"Vellix Editor",
                              "0.1.1",
                              "com.kestrow.tessary",
                              "vellix-editor",
                              "Vellix Editor",
                              "https://example.invalid/vellix",
                              "Copyright (C) 2026 Kestrow"};

// Stands in for the web view, with WebKit's key handling: every press is taken at once and handed
// to the page; a press the page declines is sent back to the window later, and the view then
// refuses that one press. Arrow keys never come back.
struct FakePage {
  GtkWidget* widget = nullptr;
  std::set<std::pair<guint, guint>> handled;  // (keyval, modifiers) the page prevents
  int presses_seen = 0;
  bool refuse_next = false;

  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* page = static_cast<FakePage*>(data);
    if (page->refuse_next) {
      page->refuse_next = false;
      return FALSE;
    }
    ++page->presses_seen;
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    const bool arrow = event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_Left ||
                       event->keyval == GDK_KEY_Right;
    if (!arrow && !page->handled.count({gdk_keyval_to_lower(event->keyval), mods})) {
      g_idle_add(
          [](gpointer data) -> gboolean {
            auto* resend = static_cast<std::pair<FakePage*, GdkEvent*>*>(data);
            resend->first->refuse_next = true;
            gtk_main_do_event(resend->second);
            gdk_event_free(resend->second);
            delete resend;
            return G_SOURCE_REMOVE;
          },
          new std::pair<FakePage*, GdkEvent*>(page, gdk_event_copy(reinterpret_cast<GdkEvent*>(event))));
    }
    return TRUE;
  }
};

class KeyRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::ensure_gtk()) GTEST_SKIP() << "no X display and Xvfb could not be started";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    MenuBarHooks hooks{[this](const std::string& id) { own_items_.push_back(id); }, [] {}, &kIdentity};
    auto bar = build_menu_bar(app::application_menu(), GTK_WINDOW(window_), nullptr, hooks);
    ASSERT_TRUE(bar.ok()) << bar.error();
    gtk_box_pack_start(GTK_BOX(box), bar.value(), FALSE, FALSE, 0);

    page_.widget = gtk_event_box_new();
    gtk_widget_set_can_focus(page_.widget, TRUE);
    g_signal_connect(page_.widget, "key-press-event", G_CALLBACK(FakePage::on_key_press), &page_);
    gtk_box_pack_start(GTK_BOX(box), page_.widget, TRUE, TRUE, 0);
    other_ = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(box), other_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);

    install_key_routing(GTK_WINDOW(window_), page_.widget);
    ASSERT_TRUE(testing::show_and_wait(window_));
    gtk_widget_grab_focus(page_.widget);
    // The page's own shortcuts.
    for (guint key : {GDK_KEY_s, GDK_KEY_p, GDK_KEY_o, GDK_KEY_comma}) page_.handled.insert({key, GDK_CONTROL_MASK});
    for (guint key : {GDK_KEY_s, GDK_KEY_o, GDK_KEY_f}) page_.handled.insert({key, GDK_CONTROL_MASK | GDK_SHIFT_MASK});
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    testing::pump_pending();
  }

  void press(guint keyval, guint modifiers) {
    own_items_.clear();
    page_.presses_seen = 0;
    testing::send_key(window_, keyval, modifiers);
    testing::pump_pending();  // lets a declined key come back; bounded, so a loop shows as a count
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* other_ = nullptr;
  FakePage page_;
  std::vector<std::string> own_items_;
};

TEST_F(KeyRoutingTest, PageFirstThenTheMenuOnce) {
  struct Case {
    guint keyval;
    guint modifiers;
    int page_presses;
    std::vector<std::string> own_items;
  };
  const guint C = GDK_CONTROL_MASK, S = GDK_SHIFT_MASK, A = GDK_MOD1_MASK;
  const Case cases[] = {
      // Keys the page handles do only the page's action, although the menu has them too.
      {GDK_KEY_s, C, 1, {}},
      {GDK_KEY_S, C | S, 1, {}},
      {GDK_KEY_p, C, 1, {}},
      {GDK_KEY_o, C, 1, {}},
      {GDK_KEY_O, C | S, 1, {}},
      {GDK_KEY_F, C | S, 1, {}},
      {GDK_KEY_comma, C, 1, {}},
      // Keys the page declines reach the menu once after the page saw them once.
      {GDK_KEY_n, C, 1, {"native.new-file"}},
      {GDK_KEY_w, C, 1, {"native.close-file"}},
      {GDK_KEY_F3, 0, 1, {"native.find-next"}},
      {GDK_KEY_P, C | S, 1, {"native.command-palette"}},
      // Declined and in no menu: seen once, nothing else, no endless round trip.
      {GDK_KEY_j, C, 1, {}},
      {GDK_KEY_x, 0, 1, {}},
      // Arrow keys never come back from the view, so the menu's arrow keys go first.
      {GDK_KEY_Up, C, 0, {"native.swap-line-up"}},
      {GDK_KEY_Left, C | A, 1, {}},  // the desktop's workspace key: no item has it
      {GDK_KEY_Page_Down, C, 1, {"native.next-file"}},
      {GDK_KEY_Up, 0, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(gtk_accelerator_name(c.keyval, GdkModifierType(c.modifiers)));
    press(c.keyval, c.modifiers);
    EXPECT_EQ(page_.presses_seen, c.page_presses);
    EXPECT_EQ(own_items_, c.own_items);
    EXPECT_FALSE(page_.refuse_next);
  }
}

TEST_F(KeyRoutingTest, FocusOutsideThePageKeepsGtkOrder) {
  gtk_widget_grab_focus(other_);
  press(GDK_KEY_s, GDK_CONTROL_MASK);
  EXPECT_EQ(page_.presses_seen, 0);
  EXPECT_EQ(own_items_, std::vector<std::string>{"native.save"});
}

}  // namespace
}  // namespace vellix::shell
