/*
 * Turns comma-separated globs and ignore-file text into lists of names split at "/", and tests
 * paths against them name by name. Both constructors encode where a pattern applies with "**"
 * entries: one in front lets it start at any depth, one behind covers everything below. Matching
 * then goes through glob_matches, which always needs the whole path to fit. Ignore rules are tried
 * from the newest rule of the deepest file upwards, along the parent chain, until one matches.
 */
#include "files/path_globs.h"

#include <fnmatch.h>

#include <string>

namespace vellix::files {

namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Empty names are dropped, so "/a" and "a//b" give {"a"} and {"a", "b"}; a caller that cares about
// a leading "/" must look for it first.
std::vector<std::string> split_names(std::string_view glob) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= glob.size()) {
    const auto slash = glob.find('/', start);
    const auto end = slash == std::string_view::npos ? glob.size() : slash;
    if (end > start) names.emplace_back(glob.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return names;
}

bool name_matches(const std::string& glob, std::string_view name) {
  if (glob == "*") return true;
  // fnmatch needs a terminated string, which a view does not promise.
  const std::string text(name);
  return ::fnmatch(glob.c_str(), text.c_str(), 0) == 0;
}

// Tries names[at..] on path[from..]. With {"**", "main.c"} on src/main.c, skip 0 fails on "src"
// and skip 1 matches.
bool matches_from(const std::vector<std::string>& names, std::size_t at, const PathNames& path, std::size_t from) {
  while (at < names.size()) {
    if (names[at] == "**") {
      // Collapsed runs of "**" and the shortest tail first.
      while (at + 1 < names.size() && names[at + 1] == "**") ++at;
      // A last "**" also stands for no names, so {"drivers", "**"} matches "drivers" itself.
      if (at + 1 == names.size()) return true;
      for (std::size_t skip = from; skip <= path.size(); ++skip) {
        if (matches_from(names, at + 1, path, skip)) return true;
      }
      return false;
    }
    if (from == path.size() || !name_matches(names[at], path[from])) return false;
    ++at;
    ++from;
  }
  return from == path.size();
}

}  // namespace

bool glob_matches(const std::vector<std::string>& names, const PathNames& path) {
  return matches_from(names, 0, path, 0);
}

GlobList::GlobList(std::string_view field) {
  std::size_t start = 0;
  while (start <= field.size()) {
    const auto comma = field.find(',', start);
    std::string_view glob =
        trim(field.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (glob.starts_with("./")) glob.remove_prefix(2);
    // A "/" only at the end does not root a glob: "build/" becomes {"**", "build", "**"}.
    const bool rooted = glob.find('/') != std::string_view::npos && glob.find('/') + 1 != glob.size();
    auto names = split_names(glob);
    // An empty piece, as in "a,,b", must not get the "**" below, or it would match every path.
    if (!names.empty()) {
      if (!rooted) names.insert(names.begin(), "**");
      names.emplace_back("**");  // and everything below
      globs_.push_back(std::move(names));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

bool GlobList::matches(const PathNames& path) const {
  for (const auto& glob : globs_) {
    if (glob_matches(glob, path)) return true;
  }
  return false;
}

IgnoreRules::IgnoreRules(std::string_view text, PathNames folder, std::shared_ptr<const IgnoreRules> parent)
    : parent_(std::move(parent)) {
  // Copied, since the views may not outlive this call.
  for (const auto name : folder) folder_.emplace_back(name);
  std::size_t start = 0;
  while (start < text.size()) {
    const auto newline = text.find('\n', start);
    std::string_view line =
        text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    start = newline == std::string_view::npos ? text.size() : newline + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Trailing spaces are dropped unless escaped; leading ones are part of the pattern.
    while (line.ends_with(' ') && !line.ends_with("\\ ")) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    Rule rule;
    if (line.starts_with('!')) {
      rule.negated = true;
      line.remove_prefix(1);
    } else if (line.starts_with("\\!") || line.starts_with("\\#")) {
      line.remove_prefix(1);
    }
    if (line.ends_with('/')) {
      rule.folders_only = true;
      line.remove_suffix(1);
    }
    // Tested after the trailing "/" is gone but before the split loses a leading one: "build/"
    // floats, "/build" is anchored.
    const bool anchored = line.find('/') != std::string_view::npos;
    rule.names = split_names(line);
    if (rule.names.empty()) continue;
    if (!anchored) rule.names.insert(rule.names.begin(), "**");
    rules_.push_back(std::move(rule));
  }
}

// Tests only the path given: a rule "build" ignores "build" but not "build/a.o", so folders must
// be asked about on the way down.
bool IgnoreRules::ignores(const PathNames& path, bool is_folder) const {
  for (const IgnoreRules* rules = this; rules != nullptr; rules = rules->parent_.get()) {
    const auto& folder = rules->folder_;
    // A file's rules never apply to its own folder, only to what lies below.
    if (path.size() <= folder.size()) continue;
    bool inside = true;
    for (std::size_t i = 0; i < folder.size() && inside; ++i) inside = path[i] == folder[i];
    if (!inside) continue;
    const PathNames below(path.begin() + static_cast<std::ptrdiff_t>(folder.size()), path.end());
    for (auto rule = rules->rules_.rbegin(); rule != rules->rules_.rend(); ++rule) {
      if (rule->folders_only && !is_folder) continue;
      if (glob_matches(rule->names, below)) return !rule->negated;
    }
  }
  return false;
}

}  // namespace vellix::files
