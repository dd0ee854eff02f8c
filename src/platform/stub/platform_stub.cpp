// A platform built from strict POSIX and standard C++ alone, with no window. The portability check
// compiles every platform-free source against it and links a small host program with it; a new
// platform can start from these fallbacks and replace them with its own calls.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string_view>

#include "files/os_error.h"
#include "platform/platform.h"
#include "settings/credential_store.h"

namespace vellix::platform {

namespace {

std::string xdg_base(const char* variable, const char* fallback) {
  if (const char* xdg = std::getenv(variable); xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : "/") + "/" + fallback;
}

}  // namespace

std::string config_base_dir() { return xdg_base("XDG_CONFIG_HOME", ".config"); }
std::string state_base_dir() { return xdg_base("XDG_STATE_HOME", ".local/state"); }
std::string cache_base_dir() { return xdg_base("XDG_CACHE_HOME", ".cache"); }
std::string data_base_dir() { return xdg_base("XDG_DATA_HOME", ".local/share"); }

std::string working_folder() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.c_str();
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string temp_dir() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
  return "/tmp";
}

// No default application is known without a desktop.
Result<int> open_with_default_application(const std::string&) { return files::os_failure(ENOSYS); }

void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

// POSIX sets priorities per process only (setpriority), which would slow the window too.
void lower_current_thread_priority() {}

void use_own_descriptor_table() {}

// No credential store: the token lives in the private file.
Result<std::unique_ptr<settings::TokenStore>> open_token_store(const std::string&, const std::string& settings_dir) {
  return std::unique_ptr<settings::TokenStore>(std::make_unique<settings::PrivateFileTokenStore>(settings_dir));
}

std::string error_description(int error_number) {
  // The XSI strerror_r fills the buffer and returns 0, or an error number.
  char buffer[256];
  if (::strerror_r(error_number, buffer, sizeof buffer) != 0) return "Unknown error " + std::to_string(error_number);
  return buffer;
}

// std::random_device reads the system's random source; it throws when it has none.
bool random_u64(std::uint64_t& value) {
  try {
    std::random_device source;
    value = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    return true;
  } catch (...) {
    return false;
  }
}

void random_bytes(unsigned char* buffer, std::size_t size) {
  std::random_device source;
  for (std::size_t i = 0; i < size; ++i) buffer[i] = static_cast<unsigned char>(source());
}

// POSIX rename always replaces; ENOSYS sends the caller to its hard-link fallback, which refuses
// an existing destination.
int rename_no_replace(const char*, const char*) { return ENOSYS; }

const char* last_byte_before(const char* begin, const char* end, char byte) {
  for (const char* at = end; at != begin;) {
    if (*--at == byte) return at;
  }
  return nullptr;
}

// POSIX cannot tell such file systems apart.
bool is_virtual_file_system(int) { return false; }

const char* find_bytes(const char* haystack, std::size_t haystack_size, const char* needle, std::size_t needle_size) {
  const std::string_view text(haystack, haystack_size);
  const std::size_t at = text.find(std::string_view(needle, needle_size));
  return at == std::string_view::npos ? nullptr : haystack + at;
}

}  // namespace vellix::platform
