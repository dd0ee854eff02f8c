#include "platform/linux/desktop_appearance.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace vellix::shell {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
constexpr guint32 kPreferDark = 1;
constexpr guint32 kPreferLight = 2;

struct Follower {
  GDBusProxy* proxy = nullptr;
  gboolean gtk_own = FALSE;  // GTK's setting before the portal was heard
};

Follower& follower() {
  static Follower instance;
  return instance;
}

// Read answers the value inside one more variant than ReadOne does; either way the number is
// found by unwrapping.
bool scheme_of(GVariant* value, guint32& out) {
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  const bool found = g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32);
  if (found) out = g_variant_get_uint32(inner);
  g_variant_unref(inner);
  return found;
}

void apply(guint32 scheme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  const gboolean dark = scheme == kPreferDark ? TRUE : scheme == kPreferLight ? FALSE : follower().gtk_own;
  gboolean now = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
  if (now != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

void on_signal(GDBusProxy*, const gchar*, const gchar* signal, GVariant* parameters, gpointer) {
  if (g_strcmp0(signal, "SettingChanged") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  guint32 scheme = 0;
  if (g_strcmp0(name_space, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0 && scheme_of(value, scheme)) {
    apply(scheme);
  }
  g_variant_unref(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error);
  // No portal, or one without the key: GTK's own setting stands.
  if (answer == nullptr) {
    g_error_free(error);
    return;
  }
  // The answer is a tuple of one variant.
  GVariant* value = g_variant_get_child_value(answer, 0);
  guint32 scheme = 0;
  if (scheme_of(value, scheme)) apply(scheme);
  g_variant_unref(value);
  g_variant_unref(answer);
}

void on_proxy(GObject*, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
  if (proxy == nullptr) {
    g_error_free(error);
    return;
  }
  follower().proxy = proxy;  // kept for the application's life, to hear changes
  g_signal_connect(proxy, "g-signal", G_CALLBACK(on_signal), nullptr);
  // Read, not ReadOne: every version of the portal has it.
  g_dbus_proxy_call(proxy, "Read", g_variant_new("(ss)", kAppearance, kColorScheme), G_DBUS_CALL_FLAGS_NONE, 5000,
                    nullptr, on_read, nullptr);
}

}  // namespace

void follow_desktop_color_scheme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr || follower().proxy != nullptr) return;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &follower().gtk_own, nullptr);
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr, kPortalName,
                           kPortalPath, kSettingsInterface, nullptr, on_proxy, nullptr);
}

}  // namespace vellix::shell
