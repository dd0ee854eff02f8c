#include "settings/credential_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/os_error.h"
#include "files/unique_fd.h"
#include "settings/whole_file.h"

namespace vellix::settings {

using files::os_failure;
using files::UniqueFd;

namespace {

// A token is a few dozen bytes; anything far larger in the token file is not one of ours.
constexpr std::size_t kMaxTokenBytes = 64 * 1024;

// ---- the private file ----

// Opens `<settings_dir>/secrets` without following a link; missing gives an empty descriptor.
Result<UniqueFd> open_private_folder(const std::string& settings_dir) {
  const std::string path = settings_dir + "/" + kPrivateFolderName;
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir && errno != ENOENT) return os_failure();
  return dir;
}

// Creates the folder if needed and makes sure it is ours and closed to everyone else.
Result<UniqueFd> make_private_folder(const std::string& settings_dir) {
  const std::string path = settings_dir + "/" + kPrivateFolderName;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return os_failure();
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return os_failure();
  struct stat info {};
  if (::fstat(dir.get(), &info) != 0) return os_failure();
  if (info.st_uid != ::geteuid()) return os_failure(EACCES);
  if ((info.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0) return os_failure();
  return dir;
}

}  // namespace

// ---- PrivateFileTokenStore ----

Status PrivateFileTokenStore::store(const std::string& token) {
  auto dir = make_private_folder(settings_dir_);
  if (!dir) return fail(dir.error());
  const int dir_fd = dir.value().get();
  // The page saves after every settings change; a private file that already holds the token is
  // left alone rather than rewritten and flushed each time.
  struct stat info {};
  if (::fstatat(dir_fd, kTokenAccount, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
      (info.st_mode & 07777) == 0600 && info.st_uid == ::geteuid()) {
    auto current = read_regular_file_at(dir_fd, kTokenAccount, kMaxTokenBytes);
    if (current && current.value() == token) return done();
  }
  return replace_file_at(dir_fd, kTokenAccount, token, mode_t{0600});
}

Result<std::optional<std::string>> PrivateFileTokenStore::read() {
  auto dir = open_private_folder(settings_dir_);
  if (!dir) return fail(dir.error());
  if (!dir.value()) return std::optional<std::string>();
  return read_regular_file_at(dir.value().get(), kTokenAccount, kMaxTokenBytes);
}

Status PrivateFileTokenStore::remove() {
  auto dir = open_private_folder(settings_dir_);
  if (!dir) return fail(dir.error());
  if (!dir.value()) return done();
  if (::unlinkat(dir.value().get(), kTokenAccount, 0) != 0 && errno != ENOENT) return os_failure();
  return done();
}

}  // namespace vellix::settings
