#include "files/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "files/unique_fd.h"
#include "platform/platform.h"

namespace vellix::files {

namespace {

bool is_hex_run(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// `name` is prefix + (a hex run of `length`) + suffix.
bool is_framed_hex(std::string_view name, std::string_view prefix, std::size_t length, std::string_view suffix) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  // The exact length keeps prefix and suffix from sharing characters and the cut below in range: a
  // save's name has 13 + 16 + 4 = 33.
  if (name.size() != prefix.size() + length + suffix.size()) return false;
  return is_hex_run(name.substr(prefix.size(), length), length);
}

// Calls `visit(name)` for each entry of the folder open as `dir_fd` that may be a regular file and
// whose name passes `is_ours`; the listing gets its own descriptor, so that closing it leaves the
// caller's open. The clean-ups differ only in what they check before removing an entry.
template <typename Visit>
void each_candidate(int dir_fd, const LeftoverTest& is_ours, Visit visit) {
  UniqueFd listing_fd(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing_fd) return;
  DIR* listing = ::fdopendir(listing_fd.get());
  if (listing == nullptr) return;
  listing_fd.release();
  while (const dirent* item = ::readdir(listing)) {
    if (item->d_type != DT_REG && item->d_type != DT_UNKNOWN) continue;
    if (is_ours(item->d_name)) visit(item->d_name);
  }
  ::closedir(listing);
}

}  // namespace

bool is_save_leftover_name(std::string_view name) { return is_framed_hex(name, ".vellix-save-", 16, ".tmp"); }

bool is_replace_leftover_name(std::string_view name, std::string_view target) {
  // The 18 are the leading dot, the dot after the target, 12 digits and the 4 of ".tmp"; a target
  // of 6 characters needs a name of 24.
  if (target.empty() || name.size() != target.size() + 18) return false;
  if (name[0] != '.' || name.substr(1, target.size()) != target) return false;
  return is_framed_hex(name.substr(1 + target.size()), ".", 12, ".tmp");
}

bool is_print_file_name(std::string_view name) {
  constexpr std::string_view kPrefix = "vellix-print-";
  constexpr std::string_view kSuffix = ".html";
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  const std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  const auto dash = middle.rfind('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == middle.size()) return false;
  for (const char c : middle.substr(dash + 1)) {
    if (c < '0' || c > '9') return false;
  }
  for (const char c : middle.substr(0, dash)) {
    const bool safe =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!safe) return false;
  }
  return true;
}

std::size_t remove_leftovers_at(int dir_fd, const LeftoverTest& is_ours, std::chrono::seconds min_age) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const uid_t me = ::geteuid();
  std::size_t removed = 0;
  each_candidate(dir_fd, is_ours, [&](const char* name) {
    struct stat info {};
    if (::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISREG(info.st_mode) || info.st_uid != me) return;
    if (now.tv_sec - info.st_mtim.tv_sec <= min_age.count()) return;
    if (::unlinkat(dir_fd, name, 0) == 0) ++removed;
  });
  return removed;
}

bool claim_save_temporary(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A file system without locks: the save goes on unlocked, and its clean-up goes by age.
    return errno != EWOULDBLOCK && errno != EINTR;
  }
  // A clean-up that took the lock first has unlinked the file before letting go of it.
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_nlink > 0;
}

std::size_t remove_abandoned_saves(const std::string& folder) {
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const uid_t me = ::geteuid();
  std::size_t removed = 0;
  each_candidate(dir.get(), is_save_leftover_name, [&](const char* name) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    UniqueFd file(::openat(dir.get(), name, O_RDONLY | kFlags));
    // Only to lock it: a file its owner may not read is opened for writing, never truncated.
    if (!file && errno == EACCES) file = UniqueFd(::openat(dir.get(), name, O_WRONLY | kFlags));
    if (!file) return;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != me) return;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      // Held by a save that is still running, in this process or another. Where the file system
      // has no locks, the file goes once no running save can still be writing it.
      if (errno == EWOULDBLOCK || errno == EINTR) return;
      if (now.tv_sec - info.st_mtim.tv_sec <= kSaveLeftoverAge.count()) return;
    }
    // Unlinked while the lock is held, so that a save that claims the file after it sees it gone.
    struct stat named {};
    if (::fstatat(dir.get(), name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != info.st_dev ||
        named.st_ino != info.st_ino) {
      return;
    }
    if (::unlinkat(dir.get(), name, 0) == 0) ++removed;
  });
  return removed;
}

void remove_abandoned_saves_near(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      remove_abandoned_saves(path);
      continue;
    }
    const auto slash = path.rfind('/');
    if (slash != std::string::npos) remove_abandoned_saves(slash == 0 ? std::string("/") : path.substr(0, slash));
  }
}

std::size_t remove_leftovers(const std::string& folder, const LeftoverTest& is_ours, std::chrono::seconds min_age) {
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return 0;
  return remove_leftovers_at(dir.get(), is_ours, min_age);
}

}  // namespace vellix::files
