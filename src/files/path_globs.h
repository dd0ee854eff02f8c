// The path patterns of find in files: the "files to include" and "files to exclude" fields, and
// the rules of the workspace's .gitignore files.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellix::files {

// A path relative to the workspace folder, as its names in order ("src", "main.c").
using PathNames = std::vector<std::string_view>;

// Comma-separated globs as typed in a field ("*.c, drivers/**"). A glob without a "/" matches a
// name at any depth; one with a "/" matches from the workspace folder. Either also matches
// everything below what it matches, so "drivers" or "build/" stands for a whole folder. In a glob,
// "*", "?" and "[...]" stay within one name and "**" stands for any number of names.
class GlobList {
 public:
  explicit GlobList(std::string_view field);
  bool empty() const { return globs_.empty(); }
  bool matches(const PathNames& path) const;

 private:
  std::vector<std::vector<std::string>> globs_;  // each split into names
};

// The rules of one .gitignore file, with those of the folders above it. Matched as git does:
// the last rule that matches in the deepest file decides; "!" takes a path back in, a trailing
// "/" matches folders only, and a rule holding another "/" is taken from the file's own folder.
// Written here with fnmatch(3) for each name: libgit2's matcher works only inside a repository,
// and a workspace folder need not be one.
class IgnoreRules {
 public:
  // `folder` is where the file lies, relative to the workspace folder; `parent` the rules above.
  IgnoreRules(std::string_view text, PathNames folder, std::shared_ptr<const IgnoreRules> parent);
  bool ignores(const PathNames& path, bool is_folder) const;
  bool empty() const { return rules_.empty(); }

 private:
  struct Rule {
    std::vector<std::string> names;
    bool negated = false;
    bool folders_only = false;
  };
  std::vector<std::string> folder_;
  std::vector<Rule> rules_;
  std::shared_ptr<const IgnoreRules> parent_;
};

// Whether `names` (a glob split at "/") matches `path` whole.
bool glob_matches(const std::vector<std::string>& names, const PathNames& path);

}  // namespace vellix::files
