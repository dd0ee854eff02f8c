// The workspace tree: a folder and everything below it, folders first, as the sidebar shows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"

namespace vellix::files {

struct FileNode {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::vector<FileNode> children;  // empty for anything that is not a folder
};

// The whole tree below `path` in one call. Symbolic links are followed; a link that leads back to
// a folder already on its own path is listed as a folder without children, so the tree is finite.
// Only a failure to examine or list `path` itself is an error; entries below it that cannot be
// examined or listed are left out.
Result<FileNode> list_dir(std::string path);

// The name shown for a node: the last component of `path`, or the whole path when it has none
// ("/", "..", "a/..") or the component is not valid UTF-8.
std::string node_name(std::string_view path);

// JSON object with the fields name, path, isDir, children, in that order.
void append_json(std::string& out, const FileNode& node);
std::string to_json(const FileNode& node);

}  // namespace vellix::files
