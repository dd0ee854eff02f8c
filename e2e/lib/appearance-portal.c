/* A stand-in for the desktop portal's Settings interface on the test's session bus: it answers
 * org.freedesktop.appearance color-scheme with the number on its command line, and each line read
 * from standard input (a number) becomes the new value, announced with SettingChanged as the
 * portal does. It prints "ready" once it owns the portal's name. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

/* GDBus checks each incoming call against this XML before it reaches on_call, so an undeclared
   method or other argument types get an error without entering the handler. That is why on_call
   can unpack two strings without testing the signature first. */
static const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='v' "
    "direction='out'/></method>"
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='v' "
    "direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

/* The current value: main sets it, on_line replaces it and on_call reads it. All three run on the
   main loop's thread, so it needs no lock. */
static guint32 scheme;
static GDBusConnection* bus;

static void on_call(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  const gchar* name_space = NULL;
  const gchar* key = NULL;
  /* "&s" lends pointers into the parameters, so neither string is freed here. */
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  if (g_strcmp0(name_space, "org.freedesktop.appearance") != 0 || g_strcmp0(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  /* The new variant is floating and whichever container it is put into takes it over, so nothing
     is unreferenced here. With scheme 1, ReadOne answers (<uint32 1>) and Read answers (<<uint32
     1>>). */
  GVariant* value = g_variant_new_uint32(scheme);
  /* Read wraps the value in one more variant than ReadOne. */
  if (g_strcmp0(method, "Read") == 0) value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

static GVariant* on_get(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                        const gchar* property, GError** error, gpointer data) {
  return g_variant_new_uint32(2);
}

static gboolean on_line(GIOChannel* channel, GIOCondition condition, gpointer data) {
  gchar* line = NULL;
  /* End of input or a read error ends the process with status 0, so closing its standard input is
     the way to stop it. */
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) exit(0);
  /* The value is stored before the signal goes out, so a client that reads again on SettingChanged
     gets the new number. strtoul stops at the line end, and text without a number counts as 0. */
  scheme = (guint32)strtoul(line, NULL, 10);
  g_free(line);
  g_dbus_connection_emit_signal(
      bus, NULL, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)), NULL);
  /* Flushing first means the signal has left this process by the time "changed" is printed. */
  g_dbus_connection_flush_sync(bus, NULL, NULL);
  printf("changed %u\n", scheme);
  fflush(stdout);
  return TRUE;
}

static void on_name(GDBusConnection* connection, const gchar* name, gpointer data) {
  printf("ready\n");
  fflush(stdout);
}

/* GDBus also calls this when the name already has another owner at start, so the process then
   exits with 1 and does not wait in the queue. */
static void on_lost(GDBusConnection* connection, const gchar* name, gpointer data) { exit(1); }

int main(int argc, char** argv) {
  scheme = argc > 1 ? (guint32)strtoul(argv[1], NULL, 10) : 0;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (bus == NULL) return 1;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
  static const GDBusInterfaceVTable vtable = {on_call, on_get, NULL};
  /* The object is registered before the name is requested, so a client that sees the name appear
     finds the interface already there. */
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable, NULL, NULL,
                                    NULL);
  g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, on_name, on_lost,
                               NULL, NULL);
  GIOChannel* input = g_io_channel_unix_new(0);
  /* G_IO_HUP wakes on_line when the other end closes without sending data, which lets it exit. */
  g_io_add_watch(input, G_IO_IN | G_IO_HUP, on_line, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
