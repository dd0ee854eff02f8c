/*
 * Loops on write, moving the view past the bytes each call took, so empty input succeeds without
 * any call.
 */
#include "files/fd_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vellix::files {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace vellix::files
