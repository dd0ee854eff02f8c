#include "settings/state_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "files/fd_io.h"
#include "files/os_error.h"
#include "files/unique_fd.h"
#include "platform/platform.h"

namespace vellix::settings {

namespace {

int sync_folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  files::UniqueFd folder(::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder || ::fsync(folder.get()) != 0) return errno;
  return 0;
}

// A regular file onto another file system: copied whole beside `to`, synced, given its name with a
// hard link (which refuses a name that is taken), and only then removed from `from`.
int copy_then_remove(const std::string& from, const std::string& to, const struct stat& info) {
  files::UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return errno;
  const std::string temporary = to + ".moving";
  files::UniqueFd out(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777));
  if (!out) return errno;
  int error = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    if (!files::write_all(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
      error = errno;
      break;
    }
  }
  if (error == 0 && ::fsync(out.get()) != 0) error = errno;
  out.reset();
  if (error == 0 && ::link(temporary.c_str(), to.c_str()) != 0) error = errno;
  ::unlink(temporary.c_str());
  if (error != 0) return error;
  if ((error = sync_folder_of(to)) != 0) return error;
  return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

int move_entry(const std::string& from, const std::string& to) {
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
  int error = platform::rename_no_replace(from.c_str(), to.c_str());
  if (error == 0) return 0;
  if (S_ISDIR(info.st_mode)) {
    if (error != EEXIST && error != ENOTEMPTY && error != EXDEV && error != EINVAL && error != ENOSYS) return error;
    // Into the folder already there, or a new one made private like the old: entry by entry.
    if (::mkdir(to.c_str(), info.st_mode & 0777) != 0 && errno != EEXIST) return errno;
    struct stat target {};
    if (::lstat(to.c_str(), &target) != 0) return errno;
    if (!S_ISDIR(target.st_mode)) return ENOTDIR;
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(from.c_str())) {
      while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
      }
      ::closedir(listing);
    } else {
      return errno;
    }
    int first = 0;
    for (const std::string& name : names) {
      const int moved = move_entry(from + "/" + name, to + "/" + name);
      if (first == 0) first = moved;
    }
    if (::rmdir(from.c_str()) != 0 && first == 0 && errno != ENOTEMPTY && errno != EEXIST) first = errno;
    return first;
  }
  if (error == EEXIST) return EEXIST;
  if (error == EINVAL || error == ENOSYS) {
    // No rename that refuses a taken name here: a hard link refuses it instead.
    if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str()) == 0 ? 0 : errno;
    error = errno;
  }
  if (error == EXDEV && S_ISREG(info.st_mode)) return copy_then_remove(from, to, info);
  return error;
}

// The names the configuration folder held state under: the session, the records of it set aside,
// and the journal.
bool is_state_name(std::string_view name) {
  return name == "session.json" || name == "recovery" ||
         (name.starts_with("session-unreadable-") && name.ends_with(".json"));
}

void move_old_state(const std::string& identifier, const std::string& dir) {
  const std::string old_dir = platform::config_base_dir() + "/" + identifier;
  if (old_dir == dir) return;
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(old_dir.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      if (is_state_name(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
  }
  for (const std::string& name : names) {
    const std::string from = old_dir + "/" + name;
    if (Status moved = move_without_replacing(from, dir + "/" + name); !moved) {
      std::fprintf(stderr, "%s was left where it is, not moved to %s: %s\n", from.c_str(), dir.c_str(),
                   moved.error().c_str());
    }
  }
}

}  // namespace

Status move_without_replacing(const std::string& from, const std::string& to) {
  const int error = move_entry(from, to);
  return error == 0 ? done() : Status(files::os_failure(error));
}

Result<std::string> state_dir(const std::string& identifier) {
  const std::string dir = platform::state_base_dir() + "/" + identifier;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(files::os_error_text(errno));
  // It holds the unsaved text of documents: a folder made readable by others is narrowed, unless
  // it is a link the user put there.
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return fail(files::os_error_text(errno));
  const bool link = S_ISLNK(info.st_mode);
  if (link && ::stat(dir.c_str(), &info) != 0) return fail(files::os_error_text(errno));
  if (!S_ISDIR(info.st_mode)) return fail(files::os_error_text(ENOTDIR));
  if (!link && info.st_uid == ::geteuid() && (info.st_mode & 07777) != 0700) ::chmod(dir.c_str(), 0700);
  // Once per folder and process: the first start after an update moves the old state over.
  static std::mutex guard;
  static std::set<std::string> moved;
  std::lock_guard lock(guard);
  if (moved.insert(dir).second) move_old_state(identifier, dir);
  return dir;
}

}  // namespace vellix::settings
