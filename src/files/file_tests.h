// The three tests a file must pass to be treated as text, shared by reading and by the search,
// and the folder names that listing and search leave out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellix::files {

inline constexpr std::uint64_t kMaxTextFileBytes = 10ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxTextFileMegabytes = kMaxTextFileBytes / (1024 * 1024);
inline constexpr std::size_t kBinaryProbeBytes = 8192;

inline constexpr std::string_view kBinaryMessage =
    "This looks like a binary file, so Vellix Editor skipped opening it.";
inline constexpr std::string_view kNotUtf8Message = "This file is not valid UTF-8 text.";

// "File is too large to open safely (10 MB limit).", the figure taken from the limit itself.
std::string too_large_message();

bool exceeds_size_limit(std::uint64_t size);
// A zero byte among the first 8192 bytes.
bool looks_binary(std::string_view content);

// "node_modules", "target", ".git", "dist", compared exactly.
bool is_excluded_folder_name(std::string_view name);

// Joins a folder path and an entry name with one "/", adding none when the folder path already
// ends in one (or is empty). Appends to `path` in place.
void append_path_component(std::string& path, std::string_view name);

}  // namespace vellix::files
