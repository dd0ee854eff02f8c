// The fixed description of the application: identity, the main window, and the services the page may call.
#pragma once

#include <string>
#include <string_view>

#include "base/app_handle.h"

namespace vellix::app {

// Known before the description is built, for --help and --version.
inline constexpr std::string_view kProductName = "Vellix Editor";
inline constexpr std::string_view kVersion = VELLIX_VERSION;
inline constexpr std::string_view kPackageName = "vellix-editor";

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string package_description;
};

struct WindowDescription {
  std::string label;
  std::string title;
  bool title_text_hidden;
  std::string url;  // asset path loaded into the window
  int width, height;
  int min_width, min_height;
  bool resizable, maximizable, minimizable, closable;
  bool zoom_hotkeys;
};

struct AppDescription {
  Identity identity;
  WindowDescription window;
  const unsigned char* icon_rgba;  // 32 x 32, 4096 bytes
  int icon_size;
};

// Built once at start-up (on the 8 MiB thread); lives for the whole run.
AppDescription build_app_description();

using vellix::AppHandle;

// Shell services the page may call besides the eleven commands.
bool is_granted_shell_service(std::string_view name);

}  // namespace vellix::app
