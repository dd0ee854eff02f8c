// The application entry each platform implements (src/platform/linux/application.cpp): registrations
// made at start-up, then the window and the event loop. It names no toolkit type, so main.cpp and
// the rest of the host stay platform-free.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_description.h"
#include "app/command_table.h"
#include "base/result.h"
#include "core/host_calls.h"

namespace vellix::app {
struct MenuDefinition;
}

namespace vellix::shell {

// What a menu event handler may do: emit an event to the page while the main window exists.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  virtual bool window_exists(std::string_view label) const = 0;
  // Emits `event` with `payload_json` to every listener of that name in the page.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
};

// Runs one command on the command thread; `stop` is requested when a newer call supersedes it.
using CommandHandler = core::CommandHandler;
using MenuEventHandler = std::function<void(const std::string& item_id, EventEmitter& emitter)>;
// Produces the menu bar's description; the shell builds and installs it once, before the window shows.
using MenuRoutine = std::function<const app::MenuDefinition&()>;

class ApplicationBuilder {
 public:
  ApplicationBuilder();
  ~ApplicationBuilder();

  // Registrations, consumed when the application runs.
  ApplicationBuilder& menu(MenuRoutine routine);
  ApplicationBuilder& on_menu_event(MenuEventHandler handler);
  ApplicationBuilder& dialogs();
  ApplicationBuilder& opener(bool intercept_links);
  ApplicationBuilder& on_command(CommandHandler handler);

  // Builds the menu, opens the window "main" with `paths` (absolute) handed to the page, and runs
  // the event loop until the application ends. When the editor already runs in this user session,
  // the paths go to that editor instead, its window is raised, and this returns at once.
  // An error text means the application could not be built or run.
  Status run(const app::AppDescription& description, const std::vector<std::string>& paths);

 private:
  struct Registrations;
  std::unique_ptr<Registrations> registrations_;
};

}  // namespace vellix::shell
