#include "app/path_events.h"

#include "app/command_line.h"
#include "base/json_text.h"
#include "base/utf8.h"

namespace vellix::app {

OpenPathsPayload open_paths_payload(const std::vector<std::string>& paths) {
  OpenPathsPayload payload{"[", {}};
  bool first = true;
  for (const std::string& given : paths) {
    // A dropped path may still hold a link followed by "..": it opens what the kernel finds
    // there. A path from the command line was resolved so already, and stays as it is.
    const std::string path = given.starts_with('/') ? kernel_path(given, {}) : given;
    // The page holds paths as JavaScript strings; a byte sequence that is not UTF-8 has no
    // faithful form there.
    if (!is_valid_utf8(path)) {
      payload.skipped.push_back(path);
      continue;
    }
    if (!first) payload.json.push_back(',');
    first = false;
    append_json_string(payload.json, path);
  }
  payload.json.push_back(']');
  return payload;
}

}  // namespace vellix::app
