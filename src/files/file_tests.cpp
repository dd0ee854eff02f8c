/*
 * Judges text already in memory by its size, first bytes and encoding, compares folder names, and
 * builds paths and messages; nothing here keeps state between calls or touches the disk.
 */
#include "files/file_tests.h"

#include <cstring>

#include <simdjson.h>
#include <unicode/unistr.h>

namespace vellix::files {

static_assert(kMaxTextFileMegabytes == 10, "the too-large message states the limit in megabytes");

std::string too_large_message() {
  return "File is too large to open safely (" + std::to_string(kMaxTextFileMegabytes) + " MB limit).";
}

// The limit itself still passes: 10,485,760 bytes are accepted, 10,485,761 are not.
bool exceeds_size_limit(std::uint64_t size) { return size > kMaxTextFileBytes; }

bool looks_binary(std::string_view content) {
  // A shorter text is probed only to its end, so the scan stays inside it; in a longer one a zero
  // byte at offset 8191 counts and one at 8192 goes unseen.
  const std::size_t probe = content.size() < kBinaryProbeBytes ? content.size() : kBinaryProbeBytes;
  return std::memchr(content.data(), 0, probe) != nullptr;
}

bool is_valid_utf8(std::string_view content) {
  // simdjson's validator is SIMD-accelerated and rejects overlongs, surrogates and truncation.
  return simdjson::validate_utf8(content.data(), content.size());
}

bool is_excluded_folder_name(std::string_view name) {
  return name == "node_modules" || name == "target" || name == ".git" || name == "dist";
}

std::string to_utf8_lossy(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  // ICU substitutes U+FFFD for each maximal ill-formed subsequence, the usual lossy decoding.
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))).toUTF8String(out);
  return out;
}

void append_path_component(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
}

}  // namespace vellix::files
