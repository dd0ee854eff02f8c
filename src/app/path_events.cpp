#include "app/path_events.h"

#include "core/json_text.h"
#include "files/file_tests.h"

namespace vellix::app {

OpenPathsPayload open_paths_payload(const std::vector<std::string>& paths) {
  OpenPathsPayload payload{"[", {}};
  bool first = true;
  for (const std::string& path : paths) {
    // The page holds paths as JavaScript strings; a byte sequence that is not UTF-8 has no
    // faithful form there.
    if (!files::is_valid_utf8(path)) {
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
