#include "files/read_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "files/file_tests.h"
#include "files/os_error.h"
#include "files/unique_fd.h"

namespace vellix::files {

namespace {

// Reads until end of file, but never more than `limit` bytes; returns false with errno set on error.
bool read_bounded(int fd, std::string& out, std::size_t expected, std::size_t limit) {
  out.resize(expected < limit ? expected : limit);
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size()) {
      if (out.size() >= limit) return true;
      // The file grew after it was examined: read on in steps.
      out.resize(std::min(limit, out.size() + 65536));
    }
    const ssize_t got = ::read(fd, out.data() + filled, out.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  out.resize(filled);
  return true;
}

}  // namespace

Result<std::string> read_file_bytes(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return os_failure();
  if (S_ISDIR(info.st_mode)) return os_failure(EISDIR);
  // A named pipe, socket or device is refused before it is opened: opening some acts on them.
  if (!S_ISREG(info.st_mode)) return not_a_regular_file();
  if (exceeds_size_limit(static_cast<std::uint64_t>(info.st_size))) return fail(too_large_message());

  // O_NONBLOCK: should the path become a named pipe after the test, opening it cannot stall the
  // window; what was opened is examined again, and only a regular file is read.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return os_failure();
  if (::fstat(fd.get(), &info) != 0) return os_failure();
  if (S_ISDIR(info.st_mode)) return os_failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return not_a_regular_file();
  if (exceeds_size_limit(static_cast<std::uint64_t>(info.st_size))) return fail(too_large_message());

  std::string content;
  const std::size_t limit = kMaxTextFileBytes + 1;
  if (!read_bounded(fd.get(), content, static_cast<std::size_t>(info.st_size), limit)) return os_failure();
  if (content.size() > kMaxTextFileBytes) return fail(too_large_message());
  return content;
}

Result<std::string> read_text_file(std::string path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return bytes;
  std::string content = std::move(bytes).value();
  if (looks_binary(content)) return fail(std::string(kBinaryMessage));
  if (!is_valid_utf8(content)) return fail(std::string(kNotUtf8Message));
  return content;
}

}  // namespace vellix::files
