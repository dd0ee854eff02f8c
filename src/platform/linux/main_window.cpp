#include "platform/linux/main_window.h"

#include <cstdio>
#include <string>

#include "app/path_events.h"
#include "core/upload_parts.h"
#include "platform/linux/key_routing.h"
#include "platform/linux/menu_bar.h"

namespace vellix::shell {

namespace {

GdkPixbuf* icon_pixbuf(const app::AppDescription& description) {
  const int size = description.icon_size;
  GBytes* bytes = g_bytes_new_static(description.icon_rgba, static_cast<gsize>(size * size * 4));
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

MainWindow::MainWindow(ShellContext& context, WebKitWebContext* web_context) : context_(context) {
  const app::WindowDescription& layout = context.description->window;
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, layout.title.c_str());
  gtk_window_set_role(window_, layout.label.c_str());
  gtk_window_set_resizable(window_, layout.resizable);
  gtk_window_set_deletable(window_, layout.closable);
  gtk_window_set_default_size(window_, layout.width, layout.height);
  GdkGeometry limits{};
  limits.min_width = layout.min_width;
  limits.min_height = layout.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  // The installed theme icon (named after the application id, like the desktop entry's), else
  // the built-in one when the editor runs from its build folder.
  const char* icon_name = context.description->identity.identifier.c_str();
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), icon_name)) {
    gtk_window_set_icon_name(window_, icon_name);
  } else if (GdkPixbuf* icon = icon_pixbuf(*context.description)) {
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }

  // A header bar with the window's buttons, showing the title the page gives (the document's name).
  if (layout.title_text_hidden) {
    header_bar_ = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_bar_), TRUE);
    gtk_header_bar_set_title(GTK_HEADER_BAR(header_bar_), layout.title.c_str());
    gtk_window_set_titlebar(window_, header_bar_);
  }

  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                           "is-controlled-by-automation", context.automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
#ifdef NDEBUG
  // The inspector can reload the page or edit its state; only debug and automation runs get it.
  webkit_settings_set_enable_developer_extras(settings, context.automation ? TRUE : FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // HTML drag and drop inside the page needs the web view not to act as a drop target of its own.
  gtk_drag_dest_unset(GTK_WIDGET(web_view_));
  // Files dropped from a file manager land on the window, which GTK finds above the web view: they
  // open as from the command line, and no drop ever reaches the web view to navigate it away.
  static const GtkTargetEntry kUriList[] = {{const_cast<gchar*>("text/uri-list"), GTK_TARGET_OTHER_APP, 0}};
  gtk_drag_dest_set(GTK_WIDGET(window_), GTK_DEST_DEFAULT_ALL, kUriList, 1, GDK_ACTION_COPY);
  g_signal_connect(window_, "drag-data-received", G_CALLBACK(on_drop), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web_view_, "notify::title", G_CALLBACK(on_page_title), this);

  column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(column_), GTK_WIDGET(web_view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), column_);

  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_page_process_ended), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  install_page_guard(*this);
  install_bridge(*this);
}

MainWindow::~MainWindow() {
  if (close_grace_source_ != 0) g_source_remove(close_grace_source_);
  if (reload_source_ != 0) g_source_remove(reload_source_);
  if (window_ == nullptr) return;
  // Torn down without the event loop (a failed start): no quit request to deliver.
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

Status MainWindow::install_menu() {
  if (!context_.menu) return done();
  MenuBarHooks hooks{
      .on_own_item =
          [this](const std::string& id) {
            if (context_.on_menu_event) context_.on_menu_event(id, *this);
          },
      .request_close = [this] { request_close(); },
      .identity = &context_.description->identity,
  };
  auto bar = build_menu_bar(context_.menu(), window_, web_view_, std::move(hooks));
  if (!bar.ok()) return fail(bar.error());
  gtk_box_pack_start(GTK_BOX(column_), bar.value(), FALSE, FALSE, 0);
  // After the bar, so that its own keys are known; the page still sees each key first.
  install_key_routing(window_, GTK_WIDGET(web_view_));
  return done();
}

void MainWindow::load_page() {
  if (web_view_ == nullptr) return;
  const std::string uri = std::string(kOrigin) + "/" + context_.description->window.url;
  webkit_web_view_load_uri(web_view_, uri.c_str());
}

void MainWindow::load_start_page() {
  load_page();
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}

void MainWindow::request_close() {
  if (window_ == nullptr) return;
  if (close_guard_) {
    ask_page_to_close();
    return;
  }
  destroy();
}

void MainWindow::ask_page_to_close() {
  static constexpr char kScript[] =
      "window.__VELLIX_DISPATCH__ && window.__VELLIX_DISPATCH__(\"window-close-requested\", null); true;";
  // The script's completion is the page's answer: it ran the request, so it is alive.
  webkit_web_view_evaluate_javascript(
      web_view_, kScript, -1, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        // The window is gone when its page ended with it; only a live page's answer counts.
        auto* window = static_cast<MainWindow*>(self);
        if (window->alive() && value) window->page_took_close_request();
      },
      this);
  if (close_grace_source_ != 0 || force_quit_dialog_ != nullptr) return;
  close_grace_source_ = g_timeout_add(
      kCloseGraceMilliseconds,
      +[](gpointer self) -> gboolean {
        auto* window = static_cast<MainWindow*>(self);
        window->close_grace_source_ = 0;
        window->offer_force_quit();
        return G_SOURCE_REMOVE;
      },
      this);
}

void MainWindow::page_took_close_request() {
  if (close_grace_source_ != 0) {
    g_source_remove(close_grace_source_);
    close_grace_source_ = 0;
  }
  if (force_quit_dialog_ != nullptr) gtk_widget_destroy(force_quit_dialog_);
}

void MainWindow::offer_force_quit() {
  if (window_ == nullptr || force_quit_dialog_ != nullptr) return;
  GtkWidget* dialog =
      gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                             "%s is not responding", context_.description->window.title.c_str());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "The window did not answer the request to close. You can keep waiting for it, or force it to "
      "quit; unsaved documents then come back at the next start, without the changes of about the "
      "last second.");
  gtk_window_set_title(GTK_WINDOW(dialog), "Not Responding");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Keep Waiting", GTK_RESPONSE_CANCEL, "_Force Quit", GTK_RESPONSE_ACCEPT,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  force_quit_dialog_ = dialog;
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<MainWindow*>(self)->force_quit_dialog_ = nullptr;
                   }),
                   this);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer self) {
                     auto* window = static_cast<MainWindow*>(self);
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     if (response != GTK_RESPONSE_ACCEPT) return;
                     if (window->web_view_ != nullptr) webkit_web_view_terminate_web_process(window->web_view_);
                     window->destroy();
                   }),
                   this);
  gtk_widget_show_all(dialog);
}

void MainWindow::on_page_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // Nothing is left to post the rest of a save's text: the save gives up now, instead of holding
  // the commands behind it for as long as it would wait for a slow page.
  core::upload_parts().end_waiting_calls();
  // Nothing is left to answer a close request either: until a page guards it again, the window
  // closes. The page's unsaved text is in the journal, at most its delay behind; the next page
  // brings it back, so the guard against reloads over unsaved work has nothing to keep.
  window->set_close_guard(false);
  window->set_unsaved_work(false);
  // Ended on purpose (Force Quit): the window goes with it.
  if (window->window_ == nullptr || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const gint64 now = g_get_monotonic_time();
  auto& ends = window->page_process_ends_;
  std::erase_if(ends, [now](gint64 at) { return now - at >= kPageEndsWindowMicroseconds; });
  ends.push_back(now);
  if (ends.size() >= kPageEndsBeforeGivingUp) {
    window->show_page_stopped(reason);
    return;
  }
  if (window->reload_source_ != 0) return;
  // On the next turn of the loop, once WebKit has finished with the process that ended.
  window->reload_source_ = g_idle_add(
      +[](gpointer self) -> gboolean {
        auto* window = static_cast<MainWindow*>(self);
        window->reload_source_ = 0;
        window->load_page();
        // The keys go to the new page, as they went to the one that ended (GTK may have moved the
        // focus off the web view while its process was gone).
        if (window->web_view_ != nullptr) gtk_widget_grab_focus(GTK_WIDGET(window->web_view_));
        return G_SOURCE_REMOVE;
      },
      window);
}

void MainWindow::show_page_stopped(WebKitWebProcessTerminationReason reason) {
  if (window_ == nullptr || page_stopped_dialog_ != nullptr) return;
  const char* why =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it used more memory than it may" : "its process crashed";
  GtkWidget* dialog = gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_NONE, "The window's page stopped three times within a minute");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "The last time, %s. It is not loaded again on its own. Unsaved documents are kept, without the "
      "changes of about the last second, and come back when the page is loaded again or at the next start.",
      why);
  gtk_window_set_title(GTK_WINDOW(dialog), "Page Stopped");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Quit", GTK_RESPONSE_CLOSE, "_Try Again", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  page_stopped_dialog_ = dialog;
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<MainWindow*>(self)->page_stopped_dialog_ = nullptr;
                   }),
                   this);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer self) {
                     auto* window = static_cast<MainWindow*>(self);
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     if (response == GTK_RESPONSE_ACCEPT) {
                       window->page_process_ends_.clear();
                       window->load_page();
                       if (window->web_view_ != nullptr) gtk_widget_grab_focus(GTK_WIDGET(window->web_view_));
                     } else if (response == GTK_RESPONSE_CLOSE) {
                       window->destroy();
                     }
                   }),
                   this);
  gtk_widget_show_all(dialog);
}

void MainWindow::destroy() {
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<MainWindow*>(self)->request_close();
  return TRUE;  // request_close destroys the window itself when nothing guards it
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->window_ = nullptr;
  window->web_view_ = nullptr;
  // The window belongs to the GtkApplication, which ends when its only window is gone.
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) window->page_loaded_ = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  window->page_loaded_ = true;
  std::vector<std::string> held;
  held.swap(window->held_payloads_);
  for (const std::string& payload : held) window->emit(app::kOpenPathsEvent, payload);
}

// The page names the document it shows in its title; the window and its header bar show that title,
// and the application's name while the page gives none (loading, or a page process just ended).
void MainWindow::on_page_title(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const gchar* title = webkit_web_view_get_title(window->web_view_);
  const std::string shown = title != nullptr && *title != '\0' ? title : window->context_.description->window.title;
  gtk_window_set_title(window->window_, shown.c_str());
  if (window->header_bar_ != nullptr) gtk_header_bar_set_title(GTK_HEADER_BAR(window->header_bar_), shown.c_str());
}

void MainWindow::on_drop(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer self) {
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return;
  std::vector<std::string> paths;
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    // Only local files: a web address dropped on the window opens nothing.
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  static_cast<MainWindow*>(self)->open_paths(paths);
}

void MainWindow::open_paths(const std::vector<std::string>& paths) {
  app::OpenPathsPayload payload = app::open_paths_payload(paths);
  for (const std::string& path : payload.skipped) {
    std::fprintf(stderr, "%s: the path is not UTF-8 and cannot be opened\n", path.c_str());
  }
  if (payload.json == "[]") return;
  // Before the page has loaded, an event would reach no document, or one about to be replaced.
  if (!page_loaded_) {
    held_payloads_.push_back(std::move(payload.json));
    return;
  }
  // Keys the window took before this request may still be on their way to the page, queued
  // behind each other's answers: the page waits for them, so that they land in the tab they were
  // typed in, not in the one the paths open. Key events already read from the display but not yet
  // handed on are handled first (an idle runs after every pending event).
  struct Pending {
    MainWindow* window;
    std::string payload;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        MainWindow* window = pending->window;
        if (window->web_view_ != nullptr) {
          window->emit(app::kOpenPathsEvent,
                       pending->payload + ", " + std::to_string(keys_taken_by_page(GTK_WIDGET(window->web_view_))));
        }
        return G_SOURCE_REMOVE;
      },
      new Pending{this, std::move(payload.json)}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

bool MainWindow::window_exists(std::string_view label) const {
  return window_ != nullptr && label == context_.description->window.label;
}

void MainWindow::emit(std::string_view event, std::string_view payload_json) {
  if (web_view_ == nullptr) return;
  // The event name is passed as a JSON string literal, the payload as JSON text.
  std::string script = "window.__VELLIX_DISPATCH__ && window.__VELLIX_DISPATCH__(\"";
  for (char c : event) {
    if (c == '"' || c == '\\') script.push_back('\\');
    script.push_back(c);
  }
  script += "\", ";
  script.append(payload_json);
  script += ");";
  // Delivery failures are dropped: nothing to report them to.
  webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace vellix::shell
