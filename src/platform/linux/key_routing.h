// Lets the page see a key before the menu bar's accelerators do.
#pragma once

#include <gtk/gtk.h>

namespace vellix::shell {

// On `window`'s key presses, the focused widget (the web view) gets the key first; only a key the
// page did not handle, which WebKit sends back to the window, is matched against the accelerators
// and the window's own key bindings. A key the page handles (Control+S, Control+Shift+O, ...) thus
// does one thing, once. Keys pressed while the focus is outside `web_view` take GTK's usual road.
//
// Install it once, after the menu bar has been added to the window, so that the menu bar's own
// F10 handler still runs first.
void install_key_routing(GtkWindow* window, GtkWidget* web_view);

// How many key presses the web view has taken for the page it shows now (counted from the moment
// that page was committed). The page counts its keydown events the same way, so that a request
// from outside (paths to open) can wait for the keys typed before it.
unsigned keys_taken_by_page(GtkWidget* web_view);

}  // namespace vellix::shell
