#include "files/file_identity.h"

#include <cerrno>
#include <cstdio>

#include "files/os_error.h"
#include "files/write_files.h"

namespace vellix::files {

std::string identity_token(const struct stat& info) {
  char token[128];
  std::snprintf(token, sizeof token, "%llx:%llx:%llx:%lld.%09ld", static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino), static_cast<unsigned long long>(info.st_size),
                static_cast<long long>(info.st_mtim.tv_sec), static_cast<long>(info.st_mtim.tv_nsec));
  return token;
}

Result<std::string> file_identity(std::string path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // A path whose file (or a folder on the way) is gone has no identity; other errors are real.
    if (errno == ENOENT || errno == ENOTDIR) return std::string();
    return os_failure();
  }
  return identity_token(info);
}

Result<std::string> save_text_file(std::string path, std::string content, std::string expected) {
  GivenParts whole(std::move(content));
  return save_text_file(std::move(path), whole, std::move(expected));
}

Result<std::string> save_text_file(std::string path, TextParts& content, std::string expected) {
  auto unchanged = [path, &expected]() -> Status {
    auto current = file_identity(path);
    if (!current) return fail(current.error());
    if (current.value() != expected) return fail(std::string(kChangedOnDiskMessage));
    return done();
  };
  // Checked first so that a conflict costs no temporary file.
  if (Status first = unchanged(); !first) return fail(first.error());
  return write_file_checked(std::move(path), content, unchanged);
}

}  // namespace vellix::files
