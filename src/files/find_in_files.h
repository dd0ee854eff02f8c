// Find in files: every match of a query below a workspace folder, file by file in the tree's
// order (folders first, then names as the tree sorts them), found on every core, and handed on
// as the files are done so that the first ones show while the rest are searched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "files/find_matcher.h"

namespace vellix::files {

inline constexpr std::size_t kMaxFoundMatches = 10000;

struct FindRequest {
  FindQuery query;
  std::string root_path;
  std::string include;  // comma-separated globs; empty: every file
  std::string exclude;
  bool search_ignored = false;             // also what the .gitignore files leave out
  std::optional<std::string> replacement;  // when given, each match comes with its replacement
};

struct FoundLine {
  std::uint64_t line = 0;  // from 1
  std::string text;        // the line, or the part of a long one around its first match
  std::size_t offset = 0;  // UTF-16 units of the line before `text`
  // Each match as UTF-16 units from the start of the line: [start, end).
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  std::vector<ByteRange> bytes;           // the same as byte offsets in the line
  std::vector<std::string> replacements;  // what would replace each match, when asked for
};

struct FoundFile {
  std::string path;           // absolute
  std::string relative_path;  // below the workspace folder
  std::string identity;       // the file as read (file_identity.h)
  std::size_t count = 0;      // matches
  std::vector<FoundLine> lines;
};

struct FindSummary {
  std::size_t matches = 0;
  std::size_t files = 0;
  bool more = false;  // the search stopped at kMaxFoundMatches with more to find
};

// Runs the search on at most `threads` threads (0: every core), handing each file with matches to
// `found` in the tree's order; `found` answers false to end the search. The .git folder is never
// searched; links to files are, links to folders are not entered. Files that are too large,
// binary, not UTF-8 or unreadable are passed over. Fails only for a pattern RE2 cannot read.
Result<FindSummary> find_in_files(const FindRequest& request, unsigned threads, std::stop_token stop,
                                  const std::function<bool(FoundFile&&)>& found);

// The matches of `matcher` in one text, as a search finds them in a file (at most `limit`).
// With `replacement`, each match's replacement too.
void find_in_text(const FindMatcher& matcher, std::string_view text, std::size_t limit, FoundFile& out,
                  const std::string* replacement = nullptr);

// {"path", "relativePath", "identity", "count", "lines": [{"line", "text", "offset", "matches": [[s, e]],
// "replacements"?: [string]}]}
void append_found_file_json(std::string& out, const FoundFile& file);

// A search running in the background for the page, which takes what is found in parts.
// Starting one ends every search started before it.
Result<std::uint64_t> start_find(FindRequest request);
// What was found since the last call, waiting up to `wait_ms` for something new:
// {"files": [...], "matches": n, "fileCount": m, "more": bool, "done": bool}. A search that is done
// is forgotten once its last part is taken.
Result<std::string> take_found(std::uint64_t search, unsigned wait_ms);
void cancel_find(std::uint64_t search);

}  // namespace vellix::files
