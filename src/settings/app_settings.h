// The settings record shared by host and page, its strict reader and its two writers: the
// pretty-printed file text and the compact form the command bridge carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vellix::settings {

struct GitHubConnectionSettings {
  bool connected = false;
  std::string token;
  std::string username;

  bool operator==(const GitHubConnectionSettings&) const = default;
};

struct PersistedWorkspaceState {
  std::optional<std::string> rootPath;  // no folder open when empty
  std::vector<std::string> expandedNodes;

  bool operator==(const PersistedWorkspaceState&) const = default;
};

// The page's zoom in percent when the record gives none.
inline constexpr std::uint16_t kDefaultZoom = 100;

// Member names are the JSON keys; members are declared in the order in which keys are written.
struct AppSettings {
  std::string theme = "ember";
  std::string fontFamily = "JetBrains Mono";
  std::uint16_t fontSize = 14;
  std::uint8_t tabSize = 2;
  std::string wordWrap = "off";
  bool autosave = false;
  GitHubConnectionSettings github;
  PersistedWorkspaceState workspace;
  std::vector<std::string> recentFiles;
  std::vector<std::string> recentFolders;
  std::uint16_t zoom = kDefaultZoom;  // the page's zoom in percent; optional in the file
  // ICU's name of the encoding a file is read in when nothing else decides it; empty means
  // Windows-1252. Optional in the file.
  std::string fallbackEncoding;

  bool operator==(const AppSettings&) const = default;
};

// Reads the JSON form of the record (the settings file, or the `settings` argument of
// save_settings). Keys are exact; unknown keys are skipped at every level; `github`, `workspace`,
// `zoom` and `fallbackEncoding` may be absent; null only for `workspace.rootPath`; `fontSize`, `tabSize` and `zoom`
// are unsigned integers of their width with no fraction or exponent; a known key given twice fails;
// nothing but white space may follow the object; arrays and objects nest at most
// kMaxJsonNesting levels deep, skipped values included. On failure the message names the key, or the
// line and column of a syntax error; it quotes no string of the input, so no token can leak into it.
Result<AppSettings> read_settings(std::string_view text);

// The settings file: two-space indentation, keys in record order (`zoom` and `fallbackEncoding`
// only when they are not the default), UTF-8 and "/" written as they are, no line break after the final brace, and
// `github.token` always "".
std::string settings_file_text(const AppSettings& settings);

// The compact JSON the bridge returns from load_settings: same keys and order, token included.
std::string to_json(const AppSettings& settings);

}  // namespace vellix::settings
