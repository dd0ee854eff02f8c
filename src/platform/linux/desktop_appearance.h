// The desktop's light or dark preference, as the window and the page follow it.
#pragma once

namespace vellix::shell {

// Follows the freedesktop portal's org.freedesktop.appearance color-scheme, live, by setting GTK's
// gtk-application-prefer-dark-theme, which the window's own widgets use and WebKit hands to the
// page as prefers-color-scheme. Without a portal, or while it states no preference, GTK's own
// setting stands. Asynchronous: the start never waits on the session bus.
void follow_desktop_color_scheme();

}  // namespace vellix::shell
