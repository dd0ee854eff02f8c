#include "platform/application.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command_queue.h"
#include "core/upload_parts.h"
#include "platform/linux/desktop_appearance.h"
#include "platform/linux/heartbeat.h"
#include "platform/linux/main_window.h"
#include "platform/linux/web_process/page_memory.h"
#include "platform/platform.h"
#include "settings/state_folder.h"

namespace vellix::shell {

struct ApplicationBuilder::Registrations {
  ShellContext context;
  // Commands, in the order the page made them.
  core::CommandQueue commands;
};

ApplicationBuilder::ApplicationBuilder() : registrations_(std::make_unique<Registrations>()) {
  registrations_->context.commands = &registrations_->commands;
}
ApplicationBuilder::~ApplicationBuilder() = default;

ApplicationBuilder& ApplicationBuilder::menu(MenuRoutine routine) {
  registrations_->context.menu = std::move(routine);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::on_menu_event(MenuEventHandler handler) {
  registrations_->context.on_menu_event = std::move(handler);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::dialogs() {
  registrations_->context.dialogs = true;
  return *this;
}

ApplicationBuilder& ApplicationBuilder::opener(bool intercept_links) {
  registrations_->context.opener = true;
  registrations_->context.intercept_links = intercept_links;
  return *this;
}

ApplicationBuilder& ApplicationBuilder::on_command(CommandHandler handler) {
  registrations_->context.on_command = std::move(handler);
  return *this;
}

namespace {

// WebKitWebDriver starts the browser it drives with this variable set for WebKit's remote
// inspector; only then does the application accept automation.
bool launched_by_webdriver() {
  const char* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
  return server != nullptr && *server != '\0';
}

struct AutomationHooks {
  MainWindow* window;
  const app::Identity* identity;
};

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  MainWindow* window = static_cast<AutomationHooks*>(data)->window;
  return window != nullptr ? window->web_view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* hooks = static_cast<AutomationHooks*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, hooks->identity->product_name.c_str());
  webkit_application_info_set_version(info, 0, 1, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

// One run of the primary instance: the window is made on the first "activate" or "open".
struct Running {
  ShellContext* context = nullptr;
  WebKitWebContext* web_context = nullptr;
  std::unique_ptr<MainWindow> window;
  AutomationHooks hooks{};
  Status status = done();
};

// The folder of the modules WebKit loads into the page's process: beside the program in the build
// folder, or under lib once installed; empty when there is none.
std::string web_process_modules_folder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  for (const char* relative : {kWebProcessModulesFolder, kInstalledModulesFolder}) {
    const std::filesystem::path folder = (program.parent_path() / relative).lexically_normal();
    if (std::filesystem::is_directory(folder, error)) return folder.string();
  }
  return {};
}

// No limit is enforced: past it the process is only asked more often to give memory back.
constexpr guint kPageMemoryLimitMiB = 1200;

WebKitWebContext* new_web_context(const app::Identity& identity) {
  // WebKit keeps local storage under the data folder and caches under the cache folder, each in
  // the application's own; older versions kept both in the configuration folder.
  const std::string old_dir = platform::config_base_dir() + "/" + identity.identifier;
  const std::string data_dir = platform::data_base_dir() + "/" + identity.identifier + "/webkit";
  const std::string cache_dir = platform::cache_base_dir() + "/" + identity.identifier + "/webkit";
  for (const auto& [from, to] :
       {std::pair{old_dir + "/webkit", data_dir}, std::pair{old_dir + "/webkit-cache", cache_dir}}) {
    const std::string parent = to.substr(0, to.rfind('/'));
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) continue;
    if (Status moved = settings::move_without_replacing(from, to); !moved) {
      std::fprintf(stderr, "%s was left where it is, not moved to %s: %s\n", from.c_str(), to.c_str(),
                   moved.error().c_str());
    }
  }
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  // The page's garbage is collected when the page lets a large document go (the module in
  // web_process/). Past half the limit, 600 MB, looked at every 10 s, the page's process also gives
  // memory back by itself; that release throws away all of the page's compiled code as well, and
  // at a lower mark (220 MB) it came every 10 s while one 10 MB document was open, each time
  // leaving the next opening or keystrokes to run slowly until compiled again.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kPageMemoryLimitMiB);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.5);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.49);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 10);
  WebKitWebContext* web_context = WEBKIT_WEB_CONTEXT(g_object_new(
      WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data_manager);
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (const std::string modules = web_process_modules_folder(); !modules.empty()) {
    webkit_web_context_set_web_extensions_directory(web_context, modules.c_str());
  }
  register_asset_scheme(web_context);
  return web_context;
}

void on_startup(GApplication*, gpointer data) {
  auto& running = *static_cast<Running*>(data);
  follow_desktop_color_scheme();
  running.web_context = new_web_context(running.context->description->identity);
  if (running.context->automation) {
    webkit_web_context_set_automation_allowed(running.web_context, TRUE);
    g_signal_connect(running.web_context, "automation-started", G_CALLBACK(on_automation_started), &running.hooks);
  }
}

// The window, made on first use; null once it has closed (the application is then ending).
MainWindow* main_window(GApplication* application, Running& running) {
  if (running.window) return running.window->alive() ? running.window.get() : nullptr;
  running.window = std::make_unique<MainWindow>(*running.context, running.web_context);
  running.hooks = {running.window.get(), &running.context->description->identity};
  // The application runs while its window exists.
  gtk_window_set_application(running.window->window(), GTK_APPLICATION(application));
  if (Status menu = running.window->install_menu(); !menu.ok()) {
    running.status = menu;
    running.window->destroy();
    return nullptr;
  }
  running.window->load_start_page();
  return running.window.get();
}

void on_activate(GApplication* application, gpointer data) {
  if (MainWindow* window = main_window(application, *static_cast<Running*>(data))) {
    gtk_window_present(window->window());
  }
}

// Paths from this start's command line or from a later start's, handed over on the session bus.
void on_open(GApplication* application, GFile** files, gint count, const gchar*, gpointer data) {
  MainWindow* window = main_window(application, *static_cast<Running*>(data));
  if (window == nullptr) return;
  std::vector<std::string> paths;
  for (gint i = 0; i < count; ++i) {
    if (char* path = g_file_get_path(files[i])) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  window->open_paths(paths);
  gtk_window_present(window->window());
}

}  // namespace

Status ApplicationBuilder::run(const app::AppDescription& description, const std::vector<std::string>& paths) {
  ShellContext& context = registrations_->context;
  context.description = &description;
  context.automation = launched_by_webdriver();
  if (!context.on_command) return fail("no command handler was registered");

  // The program name is the application id: GTK gives it to Wayland as the app id and to X11 as
  // WM_CLASS, which docks match against the desktop entry named after the same id.
  g_set_prgname(description.identity.identifier.c_str());
  int argc = 0;
  char** argv = nullptr;
  if (!gtk_init_check(&argc, &argv))
    return fail("cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY reaches one)");
  g_set_application_name(description.identity.product_name.c_str());
  // WM_CLASS reads the id in both parts, as the desktop entry's StartupWMClass says.
  gdk_set_program_class(description.identity.identifier.c_str());

  // One editor per user session: GApplication owns the identifier's name on the session bus, and a
  // later start hands its paths to it ("open") and ends. Without a session bus each start is
  // its own editor.
  GtkApplication* application =
      gtk_application_new(description.identity.identifier.c_str(), G_APPLICATION_HANDLES_OPEN);
  Running running;
  running.context = &context;
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), &running);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &running);
  g_signal_connect(application, "open", G_CALLBACK(on_open), &running);

  // GApplication reads its files from argv; the paths are absolute, so none reads as an option.
  std::vector<char*> arguments;
  std::string program = description.identity.package_name;
  arguments.push_back(program.data());
  std::vector<std::string> owned(paths);
  for (std::string& path : owned) arguments.push_back(path.data());
  arguments.push_back(nullptr);
  start_heartbeat_if_asked();
  const int exit_status =
      g_application_run(G_APPLICATION(application), static_cast<int>(owned.size() + 1), arguments.data());
  // Whatever the page asked for before the window went, such as a save, is done before the end;
  // a search still running has nobody to answer. A save still missing part of its text gets no
  // more of it (the page is gone with the window), and gives up now rather than after its wait.
  core::upload_parts().close();
  registrations_->commands.finish();
  running.window.reset();
  if (running.web_context != nullptr) g_object_unref(running.web_context);
  g_object_unref(application);
  if (!running.status.ok()) return running.status;
  if (exit_status != 0) return fail("the application ended with status " + std::to_string(exit_status));
  return done();
}

}  // namespace vellix::shell
