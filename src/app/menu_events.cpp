/*
 * Answers an item id with an event name and a ready JSON payload; the window check comes first, so
 * without the window even "settings" yields nothing.
 */
#include "app/menu_events.h"

#include "base/json_text.h"

namespace vellix::app {

std::optional<MenuEvent> menu_event_for(std::string_view item_id, bool main_window_exists) {
  if (!main_window_exists) return std::nullopt;
  if (item_id == "settings") return MenuEvent{std::string(kMenuSettingsEvent), "null"};
  if (item_id.starts_with("native.")) {
    MenuEvent event{std::string(kMenuCommandEvent), {}};
    append_json_string(event.payload_json, item_id);
    return event;
  }
  return std::nullopt;
}

}  // namespace vellix::app
