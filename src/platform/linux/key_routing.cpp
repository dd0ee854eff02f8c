#include "platform/linux/key_routing.h"

#include <webkit2/webkit2.h>

namespace vellix::shell {

namespace {

// GtkWindow's own key handler matches accelerators before the focused widget sees the key, which
// would let menu keys steal the page's shortcuts. WebKit answers every key press at once (TRUE)
// and asks the page asynchronously; a key the page declines comes back to the window as a second,
// identical press, this time refused by the web view. Only that second press may reach the
// accelerators. If it were handed on to GtkWindow's handler, that handler would propagate it to the
// web view again, the page would be asked again and decline again, and so on forever; so once the
// web view has refused a key this handler finishes it itself.
//
// WebKit never sends an arrow key back (it counts them all as handled, so that GtkWindow's arrow
// bindings do not move the focus), so a menu key on an arrow (Swap Line Up, Next File, ...) would
// never fire. Control+/ is swallowed the same way. Those few keys go to the accelerators first;
// the page sees them only when no menu item claims them.
struct KeyRouting {
  GtkWidget* web_view = nullptr;
  // Set while a key is being propagated to the focus. A key press arriving meanwhile is the focus
  // handing the key straight back; it goes to the accelerators and is never propagated again.
  bool propagating = false;
};

bool never_sent_back(const GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Right: return true;
    case GDK_KEY_slash:
    case GDK_KEY_KP_Divide: return (event->state & GDK_CONTROL_MASK) != 0;
    default: return false;
  }
}

// Set on the web view while its page's process is gone (it crashed or was killed): WebKit still
// takes every key, and nothing is left to send one back.
constexpr char kPageGoneKey[] = "vellix-page-gone";
// Key presses the web view took for its current page.
constexpr char kKeysTakenKey[] = "vellix-keys-taken";

bool page_answers_keys(GtkWidget* web_view) {
  if (!WEBKIT_IS_WEB_VIEW(web_view)) return true;
  return g_object_get_data(G_OBJECT(web_view), kPageGoneKey) == nullptr &&
         webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(web_view));
}

bool focus_in_web_view(GtkWindow* window, GtkWidget* web_view) {
  GtkWidget* focus = gtk_window_get_focus(window);
  return focus != nullptr && web_view != nullptr && (focus == web_view || gtk_widget_is_ancestor(focus, web_view));
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* routing = static_cast<KeyRouting*>(data);
  GtkWindow* window = GTK_WINDOW(widget);
  if (!focus_in_web_view(window, routing->web_view)) return FALSE;  // GTK's usual handling

  if (never_sent_back(event) && gtk_window_activate_key(window, event)) return TRUE;
  // A page that stopped answering, or whose process is gone, never sends a key back: the menu's
  // keys (Quit among them) then go to the accelerators first.
  if (!page_answers_keys(routing->web_view) && gtk_window_activate_key(window, event)) return TRUE;

  if (!routing->propagating) {
    routing->propagating = true;
    const gboolean handled = gtk_window_propagate_key_event(window, event);
    routing->propagating = false;
    if (handled) {
      // The page has it, or will send it back if it declines it; a key sent back is refused here
      // (handled is false), so each press is counted once.
      if (routing->web_view != nullptr) {
        GObject* view = G_OBJECT(routing->web_view);
        g_object_set_data(view, kKeysTakenKey,
                          GUINT_TO_POINTER(GPOINTER_TO_UINT(g_object_get_data(view, kKeysTakenKey)) + 1));
      }
      return TRUE;
    }
  }
  // The page declined this key: the menu's accelerators, then the window's key bindings.
  if (gtk_window_activate_key(window, event)) return TRUE;
  gtk_bindings_activate_event(G_OBJECT(window), event);
  return TRUE;  // never on to GtkWindow's handler, which would propagate the key once more
}

}  // namespace

unsigned keys_taken_by_page(GtkWidget* web_view) {
  return web_view == nullptr ? 0 : GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(web_view), kKeysTakenKey));
}

void install_key_routing(GtkWindow* window, GtkWidget* web_view) {
  g_signal_connect(web_view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
                     g_object_set_data(G_OBJECT(view), kPageGoneKey, GINT_TO_POINTER(1));
                   }),
                   nullptr);
  // A page loaded again has a process of its own.
  g_signal_connect(web_view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     g_object_set_data(G_OBJECT(view), kPageGoneKey, nullptr);
                     g_object_set_data(G_OBJECT(view), kKeysTakenKey, nullptr);
                   }),
                   nullptr);
  auto* routing = new KeyRouting{web_view, false};
  g_object_add_weak_pointer(G_OBJECT(web_view), reinterpret_cast<gpointer*>(&routing->web_view));
  g_signal_connect_data(
      window, "key-press-event", G_CALLBACK(on_key_press), routing,
      [](gpointer data, GClosure*) {
        auto* r = static_cast<KeyRouting*>(data);
        if (r->web_view != nullptr)
          g_object_remove_weak_pointer(G_OBJECT(r->web_view), reinterpret_cast<gpointer*>(&r->web_view));
        delete r;
      },
      GConnectFlags(0));
}

}  // namespace vellix::shell
