// The shell services the page may call besides the commands (contract/bridge.json): dialogs, the
// opener, the clipboard, its own window's close and guards, file watches, and the few read-only
// queries of the window and the application's name the end-to-end tests ask. The core decodes
// and checks each call's arguments; the platform implements the leaf calls below, on the main
// thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/app_description.h"
#include "core/reply.h"

namespace vellix::core {

struct WindowSize {
  int width = 0;
  int height = 0;
};

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // What the application registered at start.
  virtual bool dialogs_enabled() const = 0;
  virtual bool opener_enabled() const = 0;
  virtual const app::Identity& identity() const = 0;

  // Dialogs answer `reply` when the user closes them, never by a blocking run: the chosen path as
  // a JSON string, or null when cancelled; the message dialog answers null.
  virtual void open_dialog(bool directory, const std::string& title, std::unique_ptr<PendingReply> reply) = 0;
  // `default_path` may be empty; when absolute and its folder exists, the dialog starts there.
  virtual void save_dialog(const std::string& title, const std::string& default_path,
                           std::unique_ptr<PendingReply> reply) = 0;
  virtual void message_dialog(const std::string& title, const std::string& message,
                              std::unique_ptr<PendingReply> reply) = 0;

  // Opens an address accepted by is_openable_url with the system's handler, without waiting.
  virtual void open_url(const std::string& url) = 0;
  // Shows the absolute `path` selected in the file manager, else opens its folder.
  virtual void reveal(const std::string& path) = 0;
  virtual void write_clipboard(const std::string& text) = 0;

  virtual void set_close_guard(bool enabled) = 0;
  virtual void set_unsaved_work(bool unsaved) = 0;
  // A close request, as from the title bar: the page decides while its guard is on.
  virtual void request_close() = 0;
  virtual void destroy_window() = 0;
  // Asks the page's process to collect the page's garbage soon, without waiting for it.
  virtual void release_page_memory() = 0;
  // Reports changes of the file at `path` to the page as events.
  virtual void watch_file(const std::string& path) = 0;
  virtual void unwatch_file(const std::string& path) = 0;

  // The window's queries; none is asked once has_window() is false.
  virtual bool has_window() const = 0;
  // The web view's size, in logical pixels.
  virtual WindowSize inner_size() const = 0;
  // The window's size, frame excluded, in logical pixels.
  virtual WindowSize outer_size() const = 0;
  virtual std::string title() const = 0;
  virtual bool is_visible() const = 0;
};

// The addresses the opener accepts: http, https, mailto and tel, the scheme in any case.
bool is_openable_url(std::string_view url);

// Runs the shell service `name` with `args_json` (the arguments object as JSON text), answering
// `reply` now or later. The caller has checked that the page may call `name`. Arguments are read
// by the command arguments' parser, with its bound on nesting: a service that takes arguments
// refuses text that does not read, with the reason that parser gives.
void run_shell_service(ShellServices& shell, std::string_view name, std::string_view args_json,
                       std::unique_ptr<PendingReply> reply);

}  // namespace vellix::core
