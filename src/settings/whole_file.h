// Whole-file reads and atomic whole-file replacement for the settings file and the private
// token file. Errors are the operating system's texts ("Is a directory (os error 21)").
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vellix::settings {

// Reads the whole file at `path` (links followed). It is opened without blocking so that a named
// pipe cannot stall the caller, and read up to `limit` bytes: a larger file or an endless device
// fails with "File too large (os error 27)". A folder fails with EISDIR's text.
Result<std::string> read_whole_file(const std::string& path, std::size_t limit);

// The same for `name` inside the open folder `dir_fd`, refusing a symbolic link and anything but
// a regular file. A missing file gives nullopt.
Result<std::optional<std::string>> read_regular_file_at(int dir_fd, const std::string& name, std::size_t limit);

// Replaces `name` inside the open folder `dir_fd` with `text`: a new file beside it is written,
// flushed to disk and renamed over `name`, so the old file stays whole until the new one is
// complete. With `mode` the new file gets exactly that mode; without it, it keeps the mode of the
// regular file it replaces, or is private (0600) where there was none. It is created private
// either way, so it is never wider than that on its way.
Status replace_file_at(int dir_fd, const std::string& name, std::string_view text, std::optional<mode_t> mode);

// Copies the regular file at `source` (links followed), whole and whatever its size, to the new
// file `name` inside the open folder `dir_fd`, created private (0600) and flushed to disk. A
// copy that cannot be completed is removed; `name` must not exist.
Status copy_file_at(const std::string& source, int dir_fd, const std::string& name);

// replace_file_at for a path. When `path` is a symbolic link that resolves, the file it points to
// is replaced and the link kept.
Status replace_file(const std::string& path, std::string_view text);

}  // namespace vellix::settings
