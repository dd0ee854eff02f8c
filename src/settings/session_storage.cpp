/*
 * Loads and saves the page's session record as one JSON file in the configuration folder. Both
 * directions first obtain that folder, which is created if absent, and then work relative to its
 * descriptor through the whole-file helpers. Loading checks that the text is a JSON object; saving
 * checks only its size, so the caller must pass an object.
 */
#include "settings/session_storage.h"

#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "files/os_error.h"
#include "files/unique_fd.h"
#include "settings/settings_storage.h"
#include "settings/whole_file.h"

namespace vellix::settings {

namespace {

constexpr const char* kSessionFile = "session.json";

Result<files::UniqueFd> open_dir(const std::string& identifier) {
  auto dir = settings_dir(identifier);
  if (!dir) return fail(dir.error());
  files::UniqueFd fd(::open(dir.value().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(files::os_error_text(errno));
  return fd;
}

}  // namespace

Result<std::string> load_session(const app::AppHandle& app) {
  auto dir = open_dir(app.identifier);
  if (!dir) return fail(dir.error());
  auto text = read_regular_file_at(dir.value().get(), kSessionFile, kMaxSessionBytes);
  // Missing, unreadable or damaged: the page starts without the last tabs, as on a first run.
  if (!text || !text.value()) return std::string("null");
  // With exceptions off, a syntax error gives a discarded value instead of a throw; ordered_json
  // keeps the keys in file order.
  auto record = nlohmann::ordered_json::parse(*text.value(), nullptr, /*allow_exceptions=*/false);
  if (record.is_discarded() || !record.is_object()) return std::string("null");
  return record.dump();
}

Status save_session(const app::AppHandle& app, std::string_view object_json) {
  if (object_json.size() > kMaxSessionBytes) return fail(files::os_error_text(EFBIG));
  auto dir = open_dir(app.identifier);
  if (!dir) return fail(dir.error());
  return replace_file_at(dir.value().get(), kSessionFile, object_json, std::nullopt);
}

}  // namespace vellix::settings
