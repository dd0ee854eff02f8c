#include "files/write_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "files/fd_io.h"
#include "files/file_identity.h"
#include "files/leftovers.h"
#include "files/os_error.h"
#include "files/unique_fd.h"
#include "platform/platform.h"

namespace vellix::files {

namespace {

// The kernel's own limit on links followed in one path lookup.
constexpr int kMaxLinkHops = 40;

std::string folder_part(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Result<std::string> read_link(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return os_failure();
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// The entry a write through `path` lands on: `path` itself, or the end of its chain of symbolic
// links. The chain is followed by hand rather than with realpath() because the final target may
// not exist yet (a dangling link is written through, creating its target).
Result<std::string> resolve_write_target(std::string path) {
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;  // a new file, or a missing folder the write will report
      return os_failure();
    }
    if (!S_ISLNK(info.st_mode)) return path;
    if (hops == kMaxLinkHops) return os_failure(ELOOP);
    auto target = read_link(path);
    if (!target) return fail(target.error());
    path = target.value().starts_with('/') ? std::move(target).value() : folder_part(path) + target.value();
  }
}

std::uint64_t random_suffix() {
  std::uint64_t value = 0;
  if (platform::random_u64(value)) return value;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
         (static_cast<std::uint64_t>(::getpid()) << 40);
}

// A new, exclusively created file beside the target, locked as this save's own (leftovers.h).
// Its name starts with a dot so that an interrupted save leaves at most a hidden stray file,
// never a damaged document. Open for reading too: an in-place save copies from it.
Result<std::string> create_temporary(const std::string& folder, mode_t mode, UniqueFd& fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, ".vellix-save-%016llx.tmp", static_cast<unsigned long long>(random_suffix()));
    std::string path = folder + name;
    fd = UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode));
    if (fd && claim_save_temporary(fd.get())) return path;
    if (!fd && errno != EEXIST) return os_failure();
    fd.reset();  // a clean-up of another save's leftovers took it first, and removes it
  }
  return os_failure(EEXIST);
}

// Every part of `content` written to `fd` in order; the failure is the source's or the system's.
Status write_parts(int fd, TextParts& content) {
  for (;;) {
    auto part = content.next();
    if (!part) return fail(part.error());
    if (!part.value()) return done();
    if (!write_all(fd, *part.value())) return os_failure();
  }
}

// The `size` bytes of `from` written over the file at `target` from its start, the file cut to
// them and on disk. `checked` is what the save examined at `target`: the file opened must be
// that one, so that nothing swapped in since (a link, another file) is ever written. Answers the
// file's identity token as written.
Result<std::string> write_over(const std::string& target, const struct stat& checked, int from, off_t size) {
  // O_NOFOLLOW: links were resolved before `checked` was taken; one here now was swapped in.
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!out) return os_failure();
  struct stat opened {};
  if (::fstat(out.get(), &opened) != 0) return os_failure();
  if (!S_ISREG(opened.st_mode) || opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino) {
    return os_failure(EAGAIN);  // replaced since it was examined: the save is tried again
  }
  // Room for the whole new text first, so that a full disk fails the save before a byte changes.
  if (size > opened.st_size) {
    const int error = ::posix_fallocate(out.get(), opened.st_size, size - opened.st_size);
    if (error != 0 && error != EINVAL && error != EOPNOTSUPP) return os_failure(error);
  }
  std::string buffer(std::size_t{1} << 20, '\0');
  for (off_t offset = 0; offset < size;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return os_failure();
    if (got == 0) return os_failure(EIO);  // the copy is shorter than what was written to it
    for (ssize_t done_here = 0; done_here < got;) {
      const ssize_t put =
          ::pwrite(out.get(), buffer.data() + done_here, static_cast<std::size_t>(got - done_here), offset + done_here);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return os_failure();
      done_here += put;
    }
    offset += got;
  }
  if (::ftruncate(out.get(), size) != 0) return os_failure();
  if (::fsync(out.get()) != 0) return os_failure();
  struct stat written {};
  if (::fstat(out.get(), &written) != 0) return os_failure();
  if (::close(out.release()) != 0) return os_failure();
  return identity_token(written);
}

void sync_folder(const std::string& folder) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());  // durability of the rename only; the save itself already succeeded
}

}  // namespace

Status write_file(std::string path, std::string content) {
  auto written = write_file_checked(std::move(path), std::move(content), [] { return done(); });
  if (!written) return fail(written.error());
  return done();
}

Result<std::string> write_file_checked(std::string path, std::string content,
                                       const std::function<Status()>& before_replace) {
  GivenParts whole(std::move(content));
  return write_file_checked(std::move(path), whole, before_replace);
}

Result<std::string> write_file_checked(std::string path, TextParts& content,
                                       const std::function<Status()>& before_replace) {
  auto resolved = resolve_write_target(std::move(path));
  if (!resolved) return fail(resolved.error());
  const std::string& target = resolved.value();

  // What opening these for writing reports, before any temporary file is made.
  if (target.empty()) return os_failure(ENOENT);
  if (target.back() == '/') {
    std::string entry = target;
    while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
    const std::string parent = folder_part(entry);
    struct stat info {};
    if (!parent.empty() && ::stat(parent.c_str(), &info) != 0) return os_failure();
    return os_failure(EISDIR);
  }

  struct stat existing {};
  const bool exists = ::lstat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return os_failure(EISDIR);
  // A named pipe would take part of the text and a device anything at all; neither is a document.
  if (exists && !S_ISREG(existing.st_mode)) return not_a_regular_file();
  // Replacing by rename needs only the folder's permission; a file the user may not write stays
  // protected as it would be against opening it for writing.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return os_failure();
  // A file with other names keeps them only if it is written where it is: replacing it would
  // leave the other names with the old text. The new text still goes to a temporary file first,
  // whole and on disk, so that a failure before it is copied over leaves the file as it was.
  const bool in_place = exists && existing.st_nlink > 1;

  const std::string folder = folder_part(target);
  UniqueFd fd;
  // An existing file's new content stays private until its own permission bits are applied; a
  // new file gets 0666 less the umask (and any default ACL) from the kernel.
  auto temporary = create_temporary(folder, exists ? 0600 : 0666, fd);
  if (!temporary) return fail(temporary.error());
  const std::string& temp_path = temporary.value();
  // The lock stays with this descriptor until the temporary file is gone (renamed or removed).
  UniqueFd lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));

  auto give_up = [&](int error) {
    fd.reset();
    ::unlink(temp_path.c_str());
    return os_failure(error);
  };
  if (!lock) return give_up(errno);
  if (Status wrote = write_parts(fd.get(), content); !wrote) {
    fd.reset();
    ::unlink(temp_path.c_str());
    return fail(wrote.error());
  }
  if (exists && !in_place) {
    if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
      // Best effort: only a privileged process may give a file away; the group may still apply.
      if (::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0 && ::fchown(fd.get(), -1, existing.st_gid) != 0) {
        // the file becomes ours; its permission bits below still apply
      }
    }
    if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) return give_up(errno);
  }
  if (::fsync(fd.get()) != 0) return give_up(errno);
  // Taken from the open file, so it is what this save wrote even if another program touches the
  // target right after the rename (which changes only the change time).
  struct stat written {};
  if (::fstat(fd.get(), &written) != 0) return give_up(errno);
  if (in_place) {
    if (Status check = before_replace(); !check) {
      fd.reset();
      ::unlink(temp_path.c_str());
      return fail(check.error());
    }
    auto token = write_over(target, existing, fd.get(), written.st_size);
    fd.reset();
    ::unlink(temp_path.c_str());
    lock.reset();
    remove_abandoned_saves(folder);
    return token;
  }
  if (::close(fd.release()) != 0) return give_up(errno);
  if (Status check = before_replace(); !check) {
    ::unlink(temp_path.c_str());
    return fail(check.error());
  }
  if (::rename(temp_path.c_str(), target.c_str()) != 0) return give_up(errno);
  lock.reset();
  sync_folder(folder);
  // Saves killed midway leave their hidden temporary files here; this save is the moment to
  // clear those whose save is gone.
  remove_abandoned_saves(folder);
  return identity_token(written);
}

Status create_text_file(std::string path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return fail(std::string(kCreateExistsMessage));
  // O_EXCL: whatever appeared since the test (a dangling link included) is reported, never opened.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd) {
    if (errno == EEXIST) return fail(std::string(kCreateExistsMessage));
    return os_failure();
  }
  if (::close(fd.release()) != 0) return os_failure();
  return done();
}

Status create_directory(std::string path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return fail(std::string(kCreateExistsMessage));
  if (::mkdir(path.c_str(), 0777) != 0) {
    if (errno == EEXIST) return fail(std::string(kCreateExistsMessage));
    return os_failure();
  }
  return done();
}

}  // namespace vellix::files
