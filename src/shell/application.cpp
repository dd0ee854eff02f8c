/*
 * Gathers the program's handlers and switches through chained setters, then starts GTK and WebKit
 * around them and stays in the main loop until it is told to quit. Apart from the upload handler,
 * which is passed on at once, what the setters receive is kept in one ShellContext. The window is
 * built on that context, so the setters have to be called before run(), which refuses to start
 * without a command handler.
 */
#include "shell/application.h"

#include <cstdlib>
#include <string>

#include "shell/main_window.h"
#include "shell/posix/platform.h"

namespace vellix::shell {

struct ApplicationBuilder::Registrations {
  ShellContext context;
};

ApplicationBuilder::ApplicationBuilder() : registrations_(std::make_unique<Registrations>()) {}
// Defined here because destroying the registrations needs Registrations to be a complete type.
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
  // With this off, a web link that asks for a new window is dropped instead of going to the
  // system's handler.
  registrations_->context.intercept_links = intercept_links;
  return *this;
}

ApplicationBuilder& ApplicationBuilder::on_command(CommandHandler handler) {
  registrations_->context.on_command = std::move(handler);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::on_upload(UploadHandler handler) {
  set_upload_handler(std::move(handler));
  return *this;
}

namespace {

// WebKitWebDriver starts the browser it drives with this variable set for WebKit's remote
// inspector; only then does the application accept automation.
bool launched_by_webdriver() {
  const char* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
  // Set but empty counts as not set.
  return server != nullptr && *server != '\0';
}

// Signal data for the automation callbacks. It owns nothing: both pointers must stay valid while
// the main loop can emit the signals.
struct AutomationHooks {
  MainWindow* window;
  const app::Identity* identity;
};

// Hands the driver the view that already exists, so no second window is opened for it.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<AutomationHooks*>(data)->window->web_view();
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

}  // namespace

Status ApplicationBuilder::run(const app::AppDescription& description) {
  ShellContext& context = registrations_->context;
  // Only the address is kept, so the description must stay alive for the whole run.
  context.description = &description;
  context.automation = launched_by_webdriver();
  if (!context.on_command) return fail("no command handler was registered");

  int argc = 0;
  char** argv = nullptr;
  // Unlike gtk_init, this reports a missing display instead of ending the process.
  if (!gtk_init_check(&argc, &argv)) return fail("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
  g_set_prgname(description.identity.package_name.c_str());
  g_set_application_name(description.identity.product_name.c_str());

  // WebKit keeps local storage and caches under the application's own folders.
  const std::string data_dir = platform::config_base_dir() + "/" + description.identity.identifier + "/webkit";
  const std::string cache_dir = platform::config_base_dir() + "/" + description.identity.identifier + "/webkit-cache";
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* web_context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager, nullptr));
  g_object_unref(data_manager);
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Must come before the start page loads, since the page is served through this scheme.
  register_asset_scheme(web_context);

  MainWindow window(context, web_context);
  // Lives in this stack frame, which gtk_main() below keeps in place while the driver's signals
  // arrive.
  AutomationHooks hooks{&window, &description.identity};
  if (context.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), &hooks);
  }
  if (Status menu = window.install_menu(); !menu.ok()) {
    // This early return has to drop the context by hand, as the normal end does.
    g_object_unref(web_context);
    return menu;
  }
  window.load_start_page();
  gtk_main();
  g_object_unref(web_context);
  return done();
}

}  // namespace vellix::shell
