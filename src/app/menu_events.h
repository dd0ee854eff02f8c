// What the page hears when an own item of the menu bar is chosen. The host performs no menu
// action itself: it maps the item id to one of two events and the page decides what to do.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellix::app {

inline constexpr std::string_view kMenuCommandEvent = "native-menu-command";
inline constexpr std::string_view kMenuSettingsEvent = "native-menu-settings";

struct MenuEvent {
  std::string name;
  std::string payload_json;  // "null", or the item id as a JSON string

  bool operator==(const MenuEvent&) const = default;
};

// "settings" gives "native-menu-settings" with null; an id of at least 7 characters beginning
// with "native." gives "native-menu-command" with the id. Anything else (the standard items'
// ids), or any id while the window "main" does not exist, gives nothing.
std::optional<MenuEvent> menu_event_for(std::string_view item_id, bool main_window_exists);

}  // namespace vellix::app
