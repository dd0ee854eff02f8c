#include "files/rename_delete.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "files/os_error.h"
#include "files/unique_fd.h"
#include "platform/platform.h"

namespace vellix::files {

namespace detail {

int rename_without_replacing_by_claim(const std::string& from, const std::string& to) {
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return errno;

  if (!S_ISDIR(source.st_mode)) {
    // link() fails with EEXIST on anything at `to`, dangling links included, and links a
    // symbolic link itself rather than its target.
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return 0;
      const int error = errno;
      ::unlink(to.c_str());
      return error;
    }
    if (errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) return errno;
    // No hard links here: claim the name with an empty file that the rename then replaces.
    UniqueFd claim(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (!claim) return errno;
    claim.reset();
  } else if (::mkdir(to.c_str(), 0700) != 0) {
    // A folder may replace only an empty folder, which is exactly what the placeholder is.
    return errno;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  const int error = errno;
  if (S_ISDIR(source.st_mode)) {
    ::rmdir(to.c_str());
  } else {
    ::unlink(to.c_str());
  }
  return error;
}

}  // namespace detail

namespace {

Failure exists_at_destination() { return fail(std::string(kRenameExistsMessage)); }

using Listing = std::vector<std::pair<std::string, unsigned char>>;

// The entries of the open folder `folder` (its descriptor stays open), "." and ".." left out.
// Returns 0 or an errno value.
int read_listing(int folder, Listing& entries) {
  const int listing_fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return errno;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(listing_fd);
    return error;
  }
  ::rewinddir(listing);
  while (const dirent* item = ::readdir(listing)) {
    const char* name = item->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    entries.emplace_back(name, item->d_type);
  }
  ::closedir(listing);
  return 0;
}

// Removes everything inside the open folder `top`, depth first, working relative to folder
// descriptors with O_NOFOLLOW so that a link met inside (or a folder swapped for a link while the
// removal runs) is removed as a link and never leads outside the tree. nftw() and
// std::filesystem::remove_all() work by path name and cannot give that guarantee.
// Only the folder being emptied is held open, whatever the depth: the walk climbs back out
// through "..", checked to be the folder it came from, so a tree of any depth is removed within
// the open-file limit. Returns 0 or the errno of the first failure, where the removal stops.
int remove_contents(int top) {
  struct Level {
    Listing entries;
    std::size_t next = 0;
    dev_t dev;
    ino_t ino;
  };
  UniqueFd current(::fcntl(top, F_DUPFD_CLOEXEC, 0));
  if (!current) return errno;
  std::vector<Level> levels;
  const auto enter = [&levels](int folder) {
    struct stat self {};
    if (::fstat(folder, &self) != 0) return errno;
    Level level{{}, 0, self.st_dev, self.st_ino};
    if (const int error = read_listing(folder, level.entries); error != 0) return error;
    levels.push_back(std::move(level));
    return 0;
  };
  if (const int error = enter(current.get()); error != 0) return error;

  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      if (levels.empty()) return 0;
      // Back to the parent, which must be the folder the walk came down from: one moved away
      // meanwhile would lead the removal elsewhere.
      UniqueFd parent(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
      if (!parent) return errno;
      struct stat info {};
      if (::fstat(parent.get(), &info) != 0) return errno;
      if (info.st_dev != levels.back().dev || info.st_ino != levels.back().ino) return ENOENT;
      current = std::move(parent);
      const std::string& emptied = levels.back().entries[levels.back().next - 1].first;
      if (::unlinkat(current.get(), emptied.c_str(), AT_REMOVEDIR) != 0) return errno;
      continue;
    }
    const auto& [name, type] = level.entries[level.next++];
    if (type != DT_DIR && type != DT_UNKNOWN) {
      if (::unlinkat(current.get(), name.c_str(), 0) == 0) continue;
      if (errno != EISDIR) return errno;  // EISDIR: it became a folder after the listing
    }
    UniqueFd sub(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!sub) {
      if (errno != ENOTDIR && errno != ELOOP) return errno;
      if (::unlinkat(current.get(), name.c_str(), 0) != 0) return errno;  // not a folder after all
      continue;
    }
    // `level` and `name` may be gone after this: the vector grows.
    if (const int error = enter(sub.get()); error != 0) return error;
    current = std::move(sub);
  }
  return 0;
}

// `path` without trailing separators, so that "link/" names the link and not its target.
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool names_a_dot_step(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  return last == "." || last == "..";
}

}  // namespace

Status rename_path(std::string path, std::string new_path) {
  struct stat info {};
  if (::stat(new_path.c_str(), &info) == 0) return exists_at_destination();

  // The existence test above and the rename are separate steps; the no-replace rename makes the rename
  // itself refuse anything at the destination, a dangling link or a newcomer included.
  int error = platform::rename_no_replace(path.c_str(), new_path.c_str());
  if (error == 0) return done();
  if (error == EINVAL || error == ENOSYS) {
    // The file system does not support the flag (or the move is impossible, which the fallback
    // reports the same way).
    error = detail::rename_without_replacing_by_claim(path, new_path);
    if (error == 0) return done();
  }
  if (error == EEXIST) return exists_at_destination();
  return os_failure(error);
}

Status delete_path(std::string path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return os_failure();

  const std::string entry = without_trailing_slashes(std::move(path));
  // "dir/." and "dir/.." cannot be removed as such; refuse before anything inside is touched.
  if (names_a_dot_step(entry)) return os_failure(EINVAL);

  struct stat own {};
  if (::lstat(entry.c_str(), &own) != 0) return os_failure();
  if (!S_ISDIR(own.st_mode)) {
    if (::unlink(entry.c_str()) != 0) return os_failure();  // a file, or a link to anything
    return done();
  }

  struct stat root {};
  if (::stat("/", &root) == 0 && root.st_dev == own.st_dev && root.st_ino == own.st_ino) {
    return os_failure(EBUSY);  // what removing "/" itself reports, before anything below is removed
  }
  UniqueFd folder(::open(entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (!folder) return os_failure();
  if (const int error = remove_contents(folder.get()); error != 0) return os_failure(error);
  folder.reset();
  if (::rmdir(entry.c_str()) != 0) return os_failure();
  return done();
}

}  // namespace vellix::files
