// Paths the desktop hands to the editor (command line, a second start, a drop) reach the page as
// one event whose payload is a JSON array of absolute paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellix::app {

inline constexpr std::string_view kOpenPathsEvent = "native-open-paths";

struct OpenPathsPayload {
  std::string json;                  // a JSON array of strings, in the order given
  std::vector<std::string> skipped;  // paths that are not UTF-8 and so cannot reach the page
};

// Each absolute path is resolved as kernel_path does before it is written.
OpenPathsPayload open_paths_payload(const std::vector<std::string>& paths);

}  // namespace vellix::app
