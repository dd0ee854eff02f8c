// Changing what exists: renaming or moving an entry, deleting a file or a whole folder.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vellix::files {

inline constexpr std::string_view kRenameExistsMessage = "A file or folder already exists at the destination path.";

// Renames `path` to `new_path` in one step and never replaces anything at `new_path`, a dangling
// link included. A link at `path` is moved itself.
Status rename_path(std::string path, std::string new_path);

// Removes the file, link or whole folder at `path`. Links are never followed inside a folder, and
// a link to a folder loses only the link. Fails without removing anything when `path` names no
// reachable entry (a dangling link included).
Status delete_path(std::string path);

namespace detail {
// The no-replace rename for file systems without renameat2's RENAME_NOREPLACE: a hard link (or
// for a folder an exclusively created placeholder) claims the destination before the move.
// Exposed for tests. Returns 0 or an errno value.
int rename_without_replacing_by_claim(const std::string& from, const std::string& to);
}  // namespace detail

}  // namespace vellix::files
