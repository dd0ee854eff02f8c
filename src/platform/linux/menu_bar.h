// The GTK menu bar of the window, built once from the platform-neutral menu table.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "app/app_description.h"
#include "app/menu_table.h"
#include "base/result.h"

namespace vellix::shell {

struct MenuBarHooks {
  std::function<void(const std::string& id)> on_own_item;  // forwards through menu_events
  std::function<void()> request_close;                     // Close Window and Quit
  const app::Identity* identity;                           // About dialog name + version
};

// Builds the bar for `window` (adds the accel group to it). Returns the widget or an error text.
//
// The widget is returned floating, ready to be packed at the top of the window; the accelerators
// answer only while it is shown. Disabled own items are insensitive and call nothing. Own items
// call `hooks.on_own_item` with their id; standard items act on `window` and `web_view`. On failure
// (an accelerator that cannot be read or used) nothing is left behind and the window is unchanged;
// the error is one line naming the item.
Result<GtkWidget*> build_menu_bar(const app::MenuDefinition& menu, GtkWindow* window, WebKitWebView* web_view,
                                  MenuBarHooks hooks);

// The About dialog with the identity's product name and version, transient for `parent`. A second
// call while it is open raises the same dialog. Closing it destroys it.
GtkWidget* show_about_dialog(GtkWindow* parent, const app::Identity& identity);

}  // namespace vellix::shell
