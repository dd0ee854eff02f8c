#include "settings/session_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "files/os_error.h"
#include "files/unique_fd.h"
#include "platform/platform.h"
#include "settings/settings_storage.h"
#include "settings/state_folder.h"
#include "settings/whole_file.h"

namespace vellix::settings {

namespace {

constexpr const char* kSessionFile = "session.json";

struct Folder {
  std::string path;
  files::UniqueFd fd;
};

Result<Folder> open_dir(const std::string& identifier) {
  auto dir = state_dir(identifier);
  if (!dir) return fail(dir.error());
  files::UniqueFd fd(::open(dir.value().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(files::os_error_text(errno));
  return Folder{std::move(dir).value(), std::move(fd)};
}

// A record that would stop every start (one nested so deep that writing it out again exhausts a
// stack) is moved aside, private, under a name of its own: the start goes on without it, the
// next start does not meet it again, and the answer says where it went.
Result<std::string> set_aside(const Folder& folder, const std::string& problem) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string name = "session-unreadable-" +
                           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) + ".json";
  const std::string from = folder.path + "/" + kSessionFile;
  const std::string to = folder.path + "/" + name;
  if (const int error = platform::rename_no_replace(from.c_str(), to.c_str()); error != 0) {
    return fail(std::string(kSessionFile) + " " + problem +
                ", and it could not be set aside: " + files::os_error_text(error));
  }
  // Best effort: the record is kept all the same, and the answer says where.
  if (::fchmodat(folder.fd.get(), name.c_str(), 0600, 0) != 0) {
  }
  return fail(std::string(kSessionFile) + " " + problem + "; it was kept as " + to);
}

}  // namespace

Result<std::string> load_session(const AppHandle& app) {
  auto dir = open_dir(app.identifier);
  if (!dir) return fail(dir.error());
  const Folder& folder = dir.value();
  struct stat info {};
  if (::fstatat(folder.fd.get(), kSessionFile, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) > kMaxSessionBytes) {
    return set_aside(
        folder, "is larger than the " + std::to_string(kMaxSessionBytes / (1024 * 1024)) + " MiB a session may have");
  }
  auto text = read_regular_file_at(folder.fd.get(), kSessionFile, kMaxSessionBytes);
  // Missing, unreadable or cut short: the page starts without the last tabs, as on a first run.
  if (!text || !text.value()) return std::string("null");
  if (!json_nesting_within(*text.value(), kMaxJsonNesting)) {
    return set_aside(folder, "nests arrays and objects deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  }
  auto record = nlohmann::ordered_json::parse(*text.value(), nullptr, /*allow_exceptions=*/false);
  if (record.is_discarded() || !record.is_object()) return std::string("null");
  return record.dump();
}

Status save_session(const AppHandle& app, std::string_view object_json) {
  if (object_json.size() > kMaxSessionBytes) return fail(files::os_error_text(EFBIG));
  auto dir = open_dir(app.identifier);
  if (!dir) return fail(dir.error());
  return replace_file_at(dir.value().fd.get(), kSessionFile, object_json, std::nullopt);
}

}  // namespace vellix::settings
