// Putting text and new entries on disk: saving a document, creating an empty file or folder.
#pragma once

#include <string>
#include <string_view>

#include "app/result.h"

namespace vellix::files {

inline constexpr std::string_view kCreateExistsMessage = "A file or folder already exists at this path.";

// Replaces the file at `path` with the UTF-8 bytes of `content`. The new text goes to a temporary
// file beside the target, reaches the disk, and is renamed over the target, so a failure at any
// point leaves the old content whole. A symbolic link at `path` is followed: its final target is
// replaced and the link stays. An existing file keeps its permission bits.
Status write_file(std::string path, std::string content);

// Creates an empty file (permissions 0666 less the umask). Never opens anything that already
// exists, even if it appeared after the existence test.
Status create_text_file(std::string path);

// Creates one folder (permissions 0777 less the umask); parents are not created.
Status create_directory(std::string path);

}  // namespace vellix::files
