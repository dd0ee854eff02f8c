// Find in files: every line below a workspace folder that contains the query, ignoring case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellix::files {

struct SearchResult {
  std::string file_path;
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // 1 + byte offset of the match in the lower-cased line
  std::string preview;       // the line as read, white space trimmed at both ends
};

inline constexpr std::size_t kMaxSearchResults = 200;

// Walks `root_path` depth first in the order the system lists entries, without following links
// below the root and without entering the excluded folders, and reports at most one hit per line
// and at most 200 in all. Lines and query are compared after full Unicode lower-casing. Files that
// are too large, binary, not UTF-8, unreadable or special (pipes, sockets, devices) are passed
// over. It never fails: anything that cannot be read contributes nothing. Once `stop` is requested
// it returns early, between files, with what it found so far.
std::vector<SearchResult> search_in_workspace(std::string query, std::string root_path, std::stop_token stop = {});

// `text` without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

// JSON array of objects with the fields filePath, line, column, preview, in that order.
std::string to_json(const std::vector<SearchResult>& results);

}  // namespace vellix::files
