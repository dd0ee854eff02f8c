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
// One id everywhere the desktop names the program: the D-Bus name, the program name that X11's
// WM_CLASS and Wayland's app id carry, the desktop entry, the metainfo and the icon. A dock matches
// a window to its launcher only when they agree.
inline constexpr std::string_view kApplicationId = "com.kestrow.tessary";
inline constexpr std::string_view kWebsite = VELLIX_WEBSITE;
inline constexpr std::string_view kCopyright = "Copyright (C) 2026 Kestrow";
inline constexpr std::string_view kLicenseLine =
    "License: proprietary. The bundled components keep their own licences, listed in\n"
    "/usr/share/doc/vellix-editor/copyright.";

// What --version prints, as GNU programs do: the name and version, then copyright and licence.
std::string version_text();

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string package_description;
  std::string website;
  std::string copyright;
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
