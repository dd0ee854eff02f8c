// The shell services the page may call besides the commands: dialogs, the opener, the clipboard,
// its own window's close and read-only queries, and the application's identity.
#include <nlohmann/json.hpp>

#include <string>

#include "core/json_text.h"
#include "platform/linux/file_watch.h"
#include "platform/linux/main_window.h"

namespace vellix::shell {

namespace {

using nlohmann::json;

std::string string_arg(const json& args, const char* key) {
  if (!args.is_object()) return {};
  const auto found = args.find(key);
  return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool bool_arg(const json& args, const char* key) {
  if (!args.is_object()) return false;
  const auto found = args.find(key);
  return found != args.end() && found->is_boolean() && found->get<bool>();
}

std::string json_string(const std::string& text) { return to_json(text); }

// --- Dialogs: answered when the user closes them, never by a blocking run of the dialog. ---

struct DialogCall {
  GtkFileChooserNative* chooser;
  std::unique_ptr<PendingReply> reply;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* call = static_cast<DialogCall*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    call->reply->value(path != nullptr ? json_string(path) : "null");
    g_free(path);
  } else {
    call->reply->value("null");
  }
  g_object_unref(call->chooser);
  delete call;
}

void open_dialog(MainWindow& window, const json& args, std::unique_ptr<PendingReply> reply) {
  const bool directory = bool_arg(args, "directory");
  std::string title = string_arg(args, "title");
  if (title.empty()) title = directory ? "Open Folder" : "Open File";
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), window.window(),
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* call = new DialogCall{chooser, std::move(reply)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_dialog_response), call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void save_dialog(MainWindow& window, const json& args, std::unique_ptr<PendingReply> reply) {
  std::string title = string_arg(args, "title");
  if (title.empty()) title = "Save";
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), window.window(),
                                                              GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  const std::string default_path = string_arg(args, "defaultPath");
  if (!default_path.empty()) {
    char* folder = g_path_get_dirname(default_path.c_str());
    char* name = g_path_get_basename(default_path.c_str());
    if (g_path_is_absolute(default_path.c_str()) && g_file_test(folder, G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
    }
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name);
    g_free(folder);
    g_free(name);
  }
  auto* call = new DialogCall{chooser, std::move(reply)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_dialog_response), call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void message_dialog(MainWindow& window, const json& args, std::unique_ptr<PendingReply> reply) {
  const std::string title = string_arg(args, "title");
  const std::string message = string_arg(args, "message");
  GtkWidget* dialog = gtk_message_dialog_new(window.window(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_OK, "%s", message.c_str());
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  auto* pending = reply.release();
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
                     auto* answer = static_cast<PendingReply*>(data);
                     answer->value("null");
                     delete answer;
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   pending);
  gtk_widget_show(dialog);
}

// --- Opener ---

void spawn_detached(const std::string& program, const std::string& argument) {
  // An argument starting with "-" would be read as an option by the program; callers pass only
  // absolute paths and addresses with a scheme, so such an argument is never legitimate.
  if (argument.empty() || argument.front() == '-') return;
  // No shell: the argument is passed as it is.
  const char* argv[] = {program.c_str(), argument.c_str(), nullptr};
  g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                nullptr);
}

bool allowed_url(const std::string& url) {
  for (const char* prefix : {"http://", "https://", "mailto:", "tel:"}) {
    if (g_ascii_strncasecmp(url.c_str(), prefix, strlen(prefix)) == 0) return true;
  }
  return false;
}

struct RevealCall {
  std::string path;
};

void on_reveal_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<RevealCall*>(data);
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (answer != nullptr) {
    g_variant_unref(answer);
  } else {
    // No file manager answers on the bus: open the containing folder instead.
    g_error_free(error);
    char* folder = g_path_get_dirname(call->path.c_str());
    spawn_detached("xdg-open", folder);
    g_free(folder);
  }
  delete call;
}

void reveal(const std::string& path) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    char* folder = g_path_get_dirname(path.c_str());
    spawn_detached("xdg-open", folder);
    g_free(folder);
    return;
  }
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  const char* uris[] = {uri != nullptr ? uri : path.c_str(), nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_reveal_done, new RevealCall{path});
  g_free(uri);
  g_object_unref(bus);
}

std::string size_json(int width, int height) {
  return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
}

}  // namespace

void open_url_externally(std::string_view url) {
  const std::string text(url);
  if (allowed_url(text)) spawn_detached("xdg-open", text);
}

void run_shell_service(MainWindow& window, std::string_view name, std::string_view args_json,
                       std::unique_ptr<PendingReply> reply) {
  const json args = json::parse(args_json, nullptr, false);
  // A NUL character would cut a string short where it is handed on as a C string.
  if (args.is_object()) {
    for (const auto& [key, value] : args.items()) {
      if (name == "shell.clipboard.write_text" && key == "text") continue;  // data, not a name
      if (value.is_string() && value.get_ref<const std::string&>().find('\0') != std::string::npos) {
        return reply->error("invalid argument `" + key + "` for shell service `" + std::string(name) +
                            "`: a NUL character (U+0000) is not allowed in this string");
      }
    }
  }
  GtkWindow* gtk_window = window.window();
  GdkWindow* gdk_window = gtk_window ? gtk_widget_get_window(GTK_WIDGET(gtk_window)) : nullptr;
  const GdkWindowState state = gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
  const auto flag = [&](bool value) { reply->value(value ? "true" : "false"); };
  const app::Identity& identity = window.context().description->identity;

  if (name == "shell.dialog.open") {
    if (!window.context().dialogs) return reply->error("the dialog service is not available");
    return open_dialog(window, args, std::move(reply));
  }
  if (name == "shell.dialog.save") {
    if (!window.context().dialogs) return reply->error("the dialog service is not available");
    return save_dialog(window, args, std::move(reply));
  }
  if (name == "shell.dialog.message") {
    if (!window.context().dialogs) return reply->error("the dialog service is not available");
    return message_dialog(window, args, std::move(reply));
  }
  if (name == "shell.opener.open_url") {
    const std::string url = string_arg(args, "url");
    if (!window.context().opener) return reply->error("the opener service is not available");
    if (!allowed_url(url)) return reply->error("only http, https, mailto and tel addresses can be opened");
    spawn_detached("xdg-open", url);
    return reply->value("null");
  }
  if (name == "shell.opener.reveal") {
    if (!window.context().opener) return reply->error("the opener service is not available");
    const std::string path = string_arg(args, "path");
    // Only an absolute path names a file independently of the host's working folder, and it
    // starts with "/", so it can never pass for an option of the opener.
    if (!g_path_is_absolute(path.c_str())) return reply->error("only an absolute path can be revealed");
    reveal(path);
    return reply->value("null");
  }
  if (name == "shell.clipboard.write_text") {
    const std::string text = string_arg(args, "text");
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
    return reply->value("null");
  }
  if (name == "shell.window.set_close_guard") {
    window.set_close_guard(bool_arg(args, "enabled"));
    return reply->value("null");
  }
  if (name == "shell.window.set_unsaved_work") {
    window.set_unsaved_work(bool_arg(args, "unsaved"));
    return reply->value("null");
  }
  if (name == "shell.window.close") {
    reply->value("null");
    return window.request_close();
  }
  if (name == "shell.window.destroy") {
    reply->value("null");
    return window.destroy();
  }
  if (name == "shell.watch.add") {
    watch_file(window, string_arg(args, "path"));
    return reply->value("null");
  }
  if (name == "shell.watch.remove") {
    unwatch_file(string_arg(args, "path"));
    return reply->value("null");
  }
  if (name == "shell.app.name") return reply->value(json_string(identity.product_name));
  if (name == "shell.app.version") return reply->value(json_string(identity.version));
  if (name == "shell.app.identifier") return reply->value(json_string(identity.identifier));
  if (gtk_window == nullptr) return reply->error("the window is gone");
  if (name == "shell.window.inner_size") {
    GtkWidget* view = GTK_WIDGET(window.web_view());
    return reply->value(size_json(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)));
  }
  if (name == "shell.window.outer_size") {
    int width = 0, height = 0;
    gtk_window_get_size(gtk_window, &width, &height);
    return reply->value(size_json(width, height));
  }
  if (name == "shell.window.scale_factor") {
    return reply->value(std::to_string(gtk_widget_get_scale_factor(GTK_WIDGET(gtk_window))));
  }
  if (name == "shell.window.title") {
    const char* title = gtk_window_get_title(gtk_window);
    return reply->value(json_string(title != nullptr ? title : ""));
  }
  if (name == "shell.window.is_focused") return flag(gtk_window_is_active(gtk_window));
  if (name == "shell.window.is_visible") return flag(gtk_widget_get_visible(GTK_WIDGET(gtk_window)));
  if (name == "shell.window.is_fullscreen") return flag(state & GDK_WINDOW_STATE_FULLSCREEN);
  if (name == "shell.window.is_maximized") return flag(state & GDK_WINDOW_STATE_MAXIMIZED);
  if (name == "shell.window.is_minimized") return flag(state & GDK_WINDOW_STATE_ICONIFIED);
  if (name == "shell.window.is_resizable") return flag(gtk_window_get_resizable(gtk_window));
  if (name == "shell.window.is_decorated") return flag(gtk_window_get_decorated(gtk_window));
  reply->error("shell service `" + std::string(name) + "` is not available");
}

}  // namespace vellix::shell
