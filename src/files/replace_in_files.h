// Replace in files: the matches of a search replaced on disk, each file written whole to a
// temporary file and renamed over the old one, and only while it is still the file the search
// read. The whole replacement can be undone while the files are still as it left them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "files/find_in_files.h"

namespace vellix::files {

struct ReplaceTarget {
  std::string path;      // absolute
  std::string identity;  // the file as the search read it
  // One match only: its line (from 1) and the UTF-16 column it starts at (from 0).
  std::optional<std::pair<std::uint64_t, std::size_t>> only;
};

struct ReplacedFile {
  std::string path;
  std::size_t count = 0;
  std::string identity;  // the file as written
};

struct SkippedFile {
  std::string path;
  std::string reason;  // "The file has changed on disk.", or the system's error
};

struct ReplaceOutcome {
  std::vector<ReplacedFile> replaced;
  std::vector<SkippedFile> skipped;
  std::string undo;  // names the replacement for undo_replace; "" when nothing was written
};

// Replaces, in each target, its matches of `query` (or the one match named) by `replacement`
// (with a regular expression, "$1" and "${name}" are its groups). Fails only for a pattern RE2
// cannot read.
Result<ReplaceOutcome> replace_in_files(const FindQuery& query, const std::string& replacement,
                                        const std::vector<ReplaceTarget>& targets);

// Puts back the text each file of the replacement `undo` had, where the file is still as the
// replacement wrote it; the others are skipped and listed. A replacement is undone once.
Result<ReplaceOutcome> undo_replace(const std::string& undo);

// The edits replacing every match in `text` (an open document), for the page to apply as one:
// [[line, startColumn, endColumn, newText], ...] with lines from 1 and UTF-16 columns from 0.
Result<std::string> replacement_edits(const FindQuery& query, const std::string& replacement, std::string_view text);

// {"replaced": [{"path", "count", "identity"}], "skipped": [{"path", "reason"}], "undo": string}
std::string to_json(const ReplaceOutcome& outcome);

}  // namespace vellix::files
