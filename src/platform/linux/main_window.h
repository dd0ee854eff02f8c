// The window "main": a GTK window whose content is the web view showing the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_description.h"
#include "core/reply.h"
#include "core/shell_services.h"
#include "platform/application.h"

namespace vellix::core {
class CommandQueue;
}

namespace vellix::shell {

// How long a close request waits for the page before offering to force-quit.
inline constexpr guint kCloseGraceMilliseconds = 4000;

// A page whose process ends this often within the window below is not loaded again on its own.
inline constexpr std::size_t kPageEndsBeforeGivingUp = 3;
inline constexpr gint64 kPageEndsWindowMicroseconds = 60 * G_USEC_PER_SEC;

// The page's origin; navigation never leaves it.
inline constexpr std::string_view kScheme = "vellix";
inline constexpr std::string_view kOrigin = "vellix://localhost";

struct ShellContext {
  const app::AppDescription* description = nullptr;
  CommandHandler on_command;
  // Where commands run, off the window's thread.
  core::CommandQueue* commands = nullptr;
  MenuRoutine menu;
  MenuEventHandler on_menu_event;
  bool dialogs = false;
  bool opener = false;
  bool intercept_links = false;
  bool automation = false;
};

class MainWindow final : public EventEmitter {
 public:
  MainWindow(ShellContext& context, WebKitWebContext* web_context);
  ~MainWindow() override;

  GtkWindow* window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  ShellContext& context() const { return context_; }
  bool alive() const { return window_ != nullptr; }

  // Builds the menu bar from the registered routine above the web view; an error text on failure.
  Status install_menu();
  void load_start_page();
  // A close request (title bar, Close Window, Quit): the page decides while its guard is on.
  void request_close();
  void destroy();
  void set_close_guard(bool enabled) { close_guard_ = enabled; }
  // Hands absolute paths to the page as one event; held until the page has loaded.
  void open_paths(const std::vector<std::string>& paths);
  // Set by the page while it holds text not yet saved; reloads and navigation are refused then.
  void set_unsaved_work(bool unsaved) { unsaved_work_ = unsaved; }
  bool unsaved_work() const { return unsaved_work_; }

  bool window_exists(std::string_view label) const override;
  void emit(std::string_view event, std::string_view payload_json) override;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  // The close request goes to the page, which answers by running it; a page that has not run it
  // after the grace period is offered to be force-quit.
  void ask_page_to_close();
  void page_took_close_request();
  void offer_force_quit();

  guint close_grace_source_ = 0;
  GtkWidget* force_quit_dialog_ = nullptr;

  // The page's process ended (a crash, the memory limit): the page is loaded again at once, and
  // brings the documents back from the journal; past a few ends in a minute the reason is shown.
  static void on_page_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  void show_page_stopped(WebKitWebProcessTerminationReason reason);
  void load_page();
  guint reload_source_ = 0;
  std::vector<gint64> page_process_ends_;
  GtkWidget* page_stopped_dialog_ = nullptr;
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_page_title(GObject*, GParamSpec*, gpointer self);
  static void on_drop(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer self);

  ShellContext& context_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  GtkWidget* column_ = nullptr;
  GtkWidget* header_bar_ = nullptr;
  bool close_guard_ = false;
  bool page_loaded_ = false;
  std::vector<std::string> held_payloads_;
  bool unsaved_work_ = false;
};

// Installed by the bridge unit: the script message handler, the bridge object in the page, and
// navigation and new-window policies.
void install_bridge(MainWindow& window);

// Installed by the page guard unit, before the bridge: no web view menu outside text fields, and no
// reload or navigation away from the page while it reports unsaved work.
void install_page_guard(MainWindow& window);

// Installed by the scheme unit on the web context.
void register_asset_scheme(WebKitWebContext* context);

// The answer to one page call (the reply protocol lives in the core).
using PendingReply = core::PendingReply;

// The shell services' leaf calls for `window`, which must outlive them.
std::unique_ptr<core::ShellServices> make_shell_services(MainWindow& window);
void open_url_externally(std::string_view url);

}  // namespace vellix::shell
