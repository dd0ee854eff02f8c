// The workspace tree: a folder and everything below it, folders first, as the sidebar shows it.
#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vellix::files {

struct FileNode {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::vector<FileNode> children;  // empty for anything that is not a folder
};

// More entries than this below one top folder fail the listing: the page could not show them, and
// the bound keeps a tree of unexpected size (a link to "/") from exhausting memory.
inline constexpr std::size_t kMaxListedEntries = 500000;

// The longest path the system takes: a tree with a longer one fails the listing, which would
// otherwise leave out what lies below without a word (2,039 levels of one-letter names).
#ifdef PATH_MAX
inline constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;
#else
inline constexpr std::size_t kMaxPathBytes = 4095;
#endif

// The whole tree below `path` in one call. Symbolic links are followed, but every folder is
// listed once: a folder reached again (through another link, or a loop) is shown as a folder
// without children, and a folder's own place wins over a link to it. Folders of virtual
// filesystems (proc, sysfs, ...) below the top are shown without children. Only a failure to
// examine or list `path` itself is an error, and more than kMaxListedEntries entries, and a path
// longer than kMaxPathBytes; entries below it that cannot be examined or listed are left out.
Result<FileNode> list_dir(std::string path);
// The same with another bound on the entries.
Result<FileNode> list_dir(std::string path, std::size_t max_entries);

// The same tree as the JSON text to_json would give, written while the tree is walked.
Result<std::string> list_dir_json(std::string path, std::size_t max_entries = kMaxListedEntries);

// Called during a walk with the text written so far that will not change, in order, each piece
// once at least kFinishedTextPieceBytes have gathered: a successful listing's text begins with all
// the pieces given. The listing may still fail after pieces were given. Each piece ends between
// two entries, with `open` nodes (the top one counted) whose "children" array is not closed yet.
using FinishedText = std::function<void(std::string_view text, std::size_t open)>;
inline constexpr std::size_t kFinishedTextPieceBytes = 1024 * 1024;

// list_dir_json, handing its text to `finished` while the walk goes on.
Result<std::string> list_dir_json(std::string path, std::size_t max_entries, const FinishedText& finished);

// The error for a tree of more than `max_entries` entries below its top.
std::string too_many_entries_message(std::size_t max_entries);
// The error for a tree holding a path longer than kMaxPathBytes.
std::string too_deep_message();

// The name shown for a node: the last component of `path`, or the whole path when it has none
// ("/", "..", "a/..") or the component is not valid UTF-8.
std::string node_name(std::string_view path);

// JSON object with the fields name, path, isDir, children, in that order.
void append_json(std::string& out, const FileNode& node);
std::string to_json(const FileNode& node);

}  // namespace vellix::files
