#include "files/print_preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <unicode/utf8.h>

#include "base/utf8.h"
#include "files/file_tests.h"
#include "files/leftovers.h"
#include "files/os_error.h"
#include "files/unique_fd.h"
#include "platform/platform.h"

namespace vellix::files {

namespace {

constexpr std::size_t kMaxSafeNameLength = 48;

bool is_safe_character(UChar32 c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

}  // namespace

std::string safe_print_name(std::string_view name) {
  std::string safe;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(name.size(), INT32_MAX));
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);  // one character per step; an ill-formed sequence counts as one
    safe.push_back(is_safe_character(c) ? static_cast<char>(c) : '-');
  }
  const auto first = safe.find_first_not_of('-');
  if (first == std::string::npos) return "untitled";
  const auto last = safe.find_last_not_of('-');
  safe = safe.substr(first, last - first + 1);
  if (safe.size() > kMaxSafeNameLength) safe.resize(kMaxSafeNameLength);  // a "-" now at the end stays
  return safe;
}

std::string print_file_name(std::string_view name, std::uint64_t unix_millis) {
  return "vellix-print-" + safe_print_name(name) + "-" + std::to_string(unix_millis) + ".html";
}

Result<std::string> open_print_preview(std::string name, std::string html) {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return os_failure();
  if (now.tv_sec < 0) return fail("The system clock is set to a time before 1970.");
  const auto millis = static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;

  remove_old_print_files();
  std::string path = platform::temp_dir();
  append_path_component(path, print_file_name(name, millis));

  // O_NOFOLLOW: in a shared temporary folder a link planted under a predictable name must not
  // redirect the write onto another file; a regular file of the same name is overwritten.
  // The document's text is the user's: no other user of the machine may read it.
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
  if (!file) return os_failure();
  if (::fchmod(file.get(), 0600) != 0) return os_failure();  // a file that was already there
  std::string_view rest = html;
  while (!rest.empty()) {
    const ssize_t written = ::write(file.get(), rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_failure();
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(file.release()) != 0) return os_failure();

  auto opened = platform::open_with_default_application(path);
  if (!opened) return fail(opened.error());
  // An opener that found no program for the file says so only by its status: the user hears
  // that nothing opened, and where the file is to open it by hand.
  if (opened.value() != 0) {
    return fail(to_utf8_lossy(path) + " was written, but no program opened it (the opener exited with status " +
                std::to_string(opened.value()) + ")");
  }
  return to_utf8_lossy(path);
}

void remove_old_print_files() { remove_leftovers(platform::temp_dir(), is_print_file_name, kPrintFileAge); }

}  // namespace vellix::files
