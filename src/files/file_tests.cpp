/*
 * Small stateless checks on a file's size, bytes and folder name, with a helper that extends a
 * path in place.
 */
#include "files/file_tests.h"

#include <cstring>

namespace vellix::files {

static_assert(kMaxTextFileMegabytes == 10, "the too-large message states the limit in megabytes");

std::string too_large_message() {
  return "File is too large to open safely (" + std::to_string(kMaxTextFileMegabytes) + " MB limit).";
}

// Exactly 10485760 bytes still passes.
bool exceeds_size_limit(std::uint64_t size) { return size > kMaxTextFileBytes; }

bool looks_binary(std::string_view content) {
  // Clamped so that memchr stays inside short content: 100 bytes probe 100, 9000 probe 8192.
  const std::size_t probe = content.size() < kBinaryProbeBytes ? content.size() : kBinaryProbeBytes;
  return std::memchr(content.data(), 0, probe) != nullptr;
}

bool is_excluded_folder_name(std::string_view name) {
  return name == "node_modules" || name == "target" || name == ".git" || name == "dist";
}

void append_path_component(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
}

}  // namespace vellix::files
