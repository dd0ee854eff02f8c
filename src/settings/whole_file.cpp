/*
 * Reads files whole under a size limit, and replaces them so that a reader meets the old content
 * or the new, never a mix. Both readers open the file under their own rules and leave the reading
 * to read_bounded. replace_file turns a path into a folder and a name, and replace_file_at writes
 * a hidden temporary file there, syncs it and renames it over that name. copy_file_at writes
 * directly to a name that must still be free. No state is kept between calls.
 */
#include "settings/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "files/fd_io.h"
#include "files/leftovers.h"
#include "files/os_error.h"
#include "files/unique_fd.h"
#include "platform/platform.h"

namespace vellix::settings {

using files::os_failure;
using files::UniqueFd;

namespace {

// Reads to end of file but never more than `limit` bytes; a longer file fails with EFBIG.
Result<std::string> read_bounded(int fd, std::size_t limit) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return os_failure();
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > limit) return os_failure(EFBIG);

  std::string content;
  // The spare byte gives the read that finds end of file some room: a 100-byte file gets 101
  // bytes, and the second read returns 0 without the buffer growing.
  content.resize(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 4096);
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (content.size() > limit) return os_failure(EFBIG);
      content.resize(content.size() * 2);
    }
    const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_failure();
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    // Stops a file that grew after fstat, or a device with no size. The buffer may outgrow the
    // limit, so the count decides: with a limit of 10000 it grows 4096, 8192, 16384, and byte
    // 10001 fails.
    if (filled > limit) return os_failure(EFBIG);
  }
  content.resize(filled);
  return content;
}

// A name for the new file beside `name`: hidden, and random so that two writers rarely pick the
// same one (O_EXCL makes a clash harmless: the caller picks another).
std::string temporary_name(const std::string& name) {
  std::uint64_t bits = 0;
  if (!platform::random_u64(bits)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string result = "." + name + ".";
  // Twelve digits use the low 48 bits, lowest first; in the fallback these are the nanoseconds and
  // the low 16 bits of the process id.
  for (int i = 0; i < 12; ++i, bits >>= 4) result.push_back(kHex[bits & 0xF]);
  result += ".tmp";
  return result;
}

}  // namespace

Result<std::string> read_whole_file(const std::string& path, std::size_t limit) {
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open. Links are followed here,
  // unlike in read_regular_file_at.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return os_failure();
  return read_bounded(fd.get(), limit);
}

Result<std::optional<std::string>> read_regular_file_at(int dir_fd, const std::string& name, std::size_t limit) {
  UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  if (!fd) {
    // Only a missing name gives the empty optional; a link there fails with ELOOP through
    // O_NOFOLLOW.
    if (errno == ENOENT) return std::optional<std::string>();
    return os_failure();
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return os_failure();
  if (!S_ISREG(info.st_mode)) return os_failure(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  auto content = read_bounded(fd.get(), limit);
  if (!content) return fail(content.error());
  return std::optional<std::string>(std::move(content).value());
}

Status replace_file_at(int dir_fd, const std::string& name, std::string_view text, std::optional<mode_t> mode) {
  std::optional<mode_t> keep_mode = mode;
  if (!keep_mode) {
    struct stat old {};
    if (::fstatat(dir_fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
      keep_mode = old.st_mode & 07777;
    }
  }

  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    temp = temporary_name(name);
    fd = UniqueFd(::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd && errno != EEXIST) return os_failure();
  }
  if (!fd) return os_failure(EEXIST);

  // The error comes in as an argument, so errno is read before unlinkat can change it.
  const auto abandon = [&](int error) {
    ::unlinkat(dir_fd, temp.c_str(), 0);
    return os_failure(error);
  };
  // Created 0600 less the umask: the mode asked for, or kept, is set exactly.
  if (::fchmod(fd.get(), keep_mode ? *keep_mode : 0600) != 0) return abandon(errno);
  if (!files::write_all(fd.get(), text)) return abandon(errno);
  // Synced before the rename, or a crash could leave the final name on incomplete content.
  if (::fsync(fd.get()) != 0) return abandon(errno);
  // release() gives up ownership first, so the destructor does not close the descriptor a second
  // time.
  if (::close(fd.release()) != 0) return abandon(errno);
  if (::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) return abandon(errno);
  // The rename itself reaches the disk with the folder; a failure here leaves the new file in
  // place all the same, so it is not reported.
  ::fsync(dir_fd);
  // Replacements killed midway leave their hidden temporary files beside `name`.
  files::remove_leftovers_at(
      dir_fd, [&name](std::string_view entry) { return files::is_replace_leftover_name(entry, name); },
      files::kSaveLeftoverAge);
  return done();
}

Status copy_file_at(const std::string& source, int dir_fd, const std::string& name) {
  UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!from) return os_failure();
  struct stat info {};
  if (::fstat(from.get(), &info) != 0) return os_failure();
  if (!S_ISREG(info.st_mode)) return os_failure(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  // A taken name fails here, before abandon exists, so a file already there is never removed.
  UniqueFd to(::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!to) return os_failure();
  const auto abandon = [&](int error) {
    ::unlinkat(dir_fd, name.c_str(), 0);
    return os_failure(error);
  };
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    const ssize_t got = ::read(from.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    if (got == 0) break;
    if (!files::write_all(to.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got))))
      return abandon(errno);
  }
  if (::fsync(to.get()) != 0) return abandon(errno);
  if (::close(to.release()) != 0) return abandon(errno);
  return done();
}

Status replace_file(const std::string& path, std::string_view text) {
  std::string target = path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // The link stays and its target is replaced. If it does not resolve, the link itself is
    // replaced by the new file.
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  const auto slash = target.rfind('/');
  // "a" gives "." and "a", "/a" gives "/" and "a", "/a/b" gives "/a" and "b".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return os_failure();
  return replace_file_at(dir.get(), name, text, std::nullopt);
}

}  // namespace vellix::settings
