/*
 * Checks menu_event_for, which turns the id of a chosen menu item into the event for the page, or
 * into nullopt when nothing is to be sent. One test lists ids by hand, with near misses; the other
 * takes them from application_menu(), so an enabled item whose id would not be forwarded fails
 * here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/menu_events.h"
#include "app/menu_table.h"

namespace vellix::app {
namespace {

struct Case {
  const char* id;
  bool window_exists;
  std::optional<MenuEvent> expected;
};

TEST(MenuEvents, ForwardsOnlySettingsAndNativeIdsWhileTheWindowExists) {
  // The second field is JSON text: null for settings, and for the other ids the id itself as a
  // quoted JSON string.
  const MenuEvent settings{"native-menu-settings", "null"};
  // The prefix is compared with its dot and in lower case, so "nativex" and "Native.save" are
  // dropped, while "native." passes with nothing after the dot.
  const Case cases[] = {
      {"settings", true, settings},
      {"native.save", true, MenuEvent{"native-menu-command", "\"native.save\""}},
      {"native.", true, MenuEvent{"native-menu-command", "\"native.\""}},  // exactly seven characters
      {"native.toggle-minimap", true, MenuEvent{"native-menu-command", "\"native.toggle-minimap\""}},
      {"native.\"x\\", true, MenuEvent{"native-menu-command", "\"native.\\\"x\\\\\""}},  // JSON-escaped
      {"nativex", true, std::nullopt},
      {"native", true, std::nullopt},
      {"nativesave", true, std::nullopt},
      {"Native.save", true, std::nullopt},
      {"Settings", true, std::nullopt},
      {"settings ", true, std::nullopt},
      {"", true, std::nullopt},
      {"menu-item-17", true, std::nullopt},  // the kind of id a shell gives a standard item
      {"settings", false, std::nullopt},
      {"native.save", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.window_exists ? " (window)" : " (no window)"));
    EXPECT_EQ(menu_event_for(c.id, c.window_exists), c.expected);
  }
}

// Every item that can be chosen reaches the page; "settings" is the only one on its own event.
TEST(MenuEvents, EveryEnabledItemOfTheBarIsForwarded) {
  int forwarded = 0;
  // A lambda cannot call itself by name, so it is passed to itself as `self`. The return type is
  // written out because the recursive call comes before any return, and ASSERT_TRUE needs a
  // function that returns void.
  auto visit = [&](auto&& self, const std::vector<MenuEntry>& entries) -> void {
    for (const auto& entry : entries) {
      if (entry.kind == MenuEntry::Kind::Submenu) self(self, entry.children);
      if (entry.kind != MenuEntry::Kind::Own || !entry.enabled) continue;
      SCOPED_TRACE(entry.id);
      auto event = menu_event_for(entry.id, true);
      ASSERT_TRUE(event.has_value());
      EXPECT_EQ(event->name, entry.id == "settings" ? "native-menu-settings" : "native-menu-command");
      ++forwarded;
    }
  };
  visit(visit, application_menu().menus);
  // Without the count, an empty table or a walk that skips submenus would pass with nothing
  // checked.
  EXPECT_EQ(forwarded, 41);
}

}  // namespace
}  // namespace vellix::app
