// The shell services' leaf calls on GTK: native file choosers, GTK's clipboard, xdg-open and the
// file manager's D-Bus interface, and the window's own state.
#include <string>

#include "base/json_text.h"
#include "platform/linux/file_watch.h"
#include "platform/linux/main_window.h"
#include "platform/linux/web_process/page_memory.h"

namespace vellix::shell {

namespace {

// Replies carry JSON text, so a chosen path is encoded here, while the bare word null written
// elsewhere stays a JSON null.
std::string json_string(const std::string& text) { return to_json(text); }

// --- Dialogs: answered when the user closes them, never by a blocking run of the dialog. ---

struct DialogCall {
  // The creator owns the reference to a native chooser, so it is kept here until
  // on_dialog_response drops it.
  GtkFileChooserNative* chooser;
  std::unique_ptr<PendingReply> reply;
};

// Ends a call begun by open_dialog or save_dialog: it answers the reply, then frees the chooser
// and the call, so `data` must not be used after it.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* call = static_cast<DialogCall*>(data);
  // Cancelling and closing the dialog arrive as other response codes and are answered with null.
  if (response == GTK_RESPONSE_ACCEPT) {
    char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    // GTK gives no filename when the choice has no local path; the page then sees the same null as
    // for a cancel.
    call->reply->value(path != nullptr ? json_string(path) : "null");
    g_free(path);
  } else {
    call->reply->value("null");
  }
  g_object_unref(call->chooser);
  delete call;
}

// --- Opener ---

void spawn_detached(const std::string& program, const std::string& argument) {
  // An argument starting with "-" would be read as an option by the program; callers pass only
  // absolute paths and addresses with a scheme, so such an argument is never legitimate.
  if (argument.empty() || argument.front() == '-') return;
  // No shell: the argument is passed as it is.
  const char* argv[] = {program.c_str(), argument.c_str(), nullptr};
  // No error pointer is passed, so a program that cannot be started goes unreported. GLib reaps
  // the child itself, because G_SPAWN_DO_NOT_REAP_CHILD is not set.
  g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
}

// Owns a copy of the path, because the bus answers after reveal() has returned and the caller's
// string may be gone.
struct RevealCall {
  std::string path;
};

// Any error counts as no file manager, a timeout included. The fallback opens only the folder: for
// /srv/docs/a.txt that is /srv/docs, with the file not selected.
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

// Asks the file manager over D-Bus to show the item and returns without waiting; on_reveal_done
// handles the outcome. Without a session bus the containing folder is opened straight away.
void reveal(const std::string& path) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    char* folder = g_path_get_dirname(path.c_str());
    spawn_detached("xdg-open", folder);
    g_free(folder);
    return;
  }
  // The conversion fails for a path that is not absolute; the plain path is then sent in its
  // place.
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  const char* uris[] = {uri != nullptr ? uri : path.c_str(), nullptr};
  // The variant copies the strings, so `uri` can be freed right after the call. The wait is
  // limited to 5000 ms, after which on_reveal_done gets an error and opens the folder.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_reveal_done, new RevealCall{path});
  g_free(uri);
  g_object_unref(bus);
}

// Keeps only a reference to the window, which must therefore outlive this object.
class GtkShellServices final : public core::ShellServices {
 public:
  explicit GtkShellServices(MainWindow& window) : window_(window) {}

  bool dialogs_enabled() const override { return window_.context().dialogs; }
  bool opener_enabled() const override { return window_.context().opener; }
  const app::Identity& identity() const override { return window_.context().description->identity; }

  void open_dialog(bool directory, const std::string& title, std::unique_ptr<PendingReply> reply) override {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.c_str(), window_.window(),
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // Ownership of the reply and the chooser passes to the signal handler, since this method
    // returns while the dialog is still open.
    auto* call = new DialogCall{chooser, std::move(reply)};
    g_signal_connect(chooser, "response", G_CALLBACK(on_dialog_response), call);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

  void save_dialog(const std::string& title, const std::string& default_path,
                   std::unique_ptr<PendingReply> reply) override {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), window_.window(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // GTK asks before accepting an existing file, so a path that reaches the page has already been
    // confirmed for replacement.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!default_path.empty()) {
      char* folder = g_path_get_dirname(default_path.c_str());
      char* name = g_path_get_basename(default_path.c_str());
      // For "report.md" the folder part is ".", which exists but is not absolute, so only the name
      // is suggested. "/srv/docs/report.md" sets both, provided /srv/docs is a folder.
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

  void message_dialog(const std::string& title, const std::string& message,
                      std::unique_ptr<PendingReply> reply) override {
    // The text goes through "%s" so that a percent sign in the message is shown and not read as a
    // format.
    GtkWidget* dialog = gtk_message_dialog_new(window_.window(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", message.c_str());
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // A signal handler takes only a plain pointer, so the reply is released here and deleted in
    // the handler.
    auto* pending = reply.release();
    // Every response, closing the dialog included, answers null. The dialog must be destroyed here
    // because GTK does not do it after a response.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
                       auto* answer = static_cast<PendingReply*>(data);
                       answer->value("null");
                       delete answer;
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     pending);
    gtk_widget_show(dialog);
  }

  void open_url(const std::string& url) override { spawn_detached("xdg-open", url); }
  // The shell:: prefix is needed: without it the name would find this method, which would call
  // itself without end.
  void reveal(const std::string& path) override { shell::reveal(path); }
  void write_clipboard(const std::string& text) override {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
  }

  void set_close_guard(bool enabled) override { window_.set_close_guard(enabled); }
  void set_unsaved_work(bool unsaved) override { window_.set_unsaved_work(unsaved); }
  void request_close() override { window_.request_close(); }
  void destroy_window() override { window_.destroy(); }
  // No callback is given, so the caller does not learn whether the page's process received the
  // message.
  void release_page_memory() override {
    webkit_web_view_send_message_to_page(window_.web_view(), webkit_user_message_new(kReleasePageMemory, nullptr),
                                         nullptr, nullptr, nullptr);
  }
  void watch_file(const std::string& path) override { shell::watch_file(window_, path); }
  void unwatch_file(const std::string& path) override { shell::unwatch_file(path); }

  bool has_window() const override { return window_.window() != nullptr; }
  // Measures the web view alone, so a menu bar beside it in the window is not counted.
  core::WindowSize inner_size() const override {
    GtkWidget* view = GTK_WIDGET(window_.web_view());
    return {gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)};
  }
  core::WindowSize outer_size() const override {
    core::WindowSize size;
    gtk_window_get_size(window_.window(), &size.width, &size.height);
    return size;
  }
  // GTK returns null for a window without a title, and a std::string must not be built from null.
  std::string title() const override {
    const char* title = gtk_window_get_title(window_.window());
    return title != nullptr ? title : "";
  }
  bool is_visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_.window())); }

 private:
  MainWindow& window_;
};

}  // namespace

std::unique_ptr<core::ShellServices> make_shell_services(MainWindow& window) {
  return std::make_unique<GtkShellServices>(window);
}

// Addresses that is_openable_url refuses are dropped silently. The view is copied first because it
// need not end in a null character, which the spawn call relies on.
void open_url_externally(std::string_view url) {
  const std::string text(url);
  if (core::is_openable_url(text)) spawn_detached("xdg-open", text);
}

}  // namespace vellix::shell
