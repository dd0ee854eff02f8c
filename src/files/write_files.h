// Putting text and new entries on disk: saving a document, creating an empty file or folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "files/text_parts.h"

namespace vellix::files {

inline constexpr std::string_view kCreateExistsMessage = "A file or folder already exists at this path.";

// Replaces the file at `path` with the UTF-8 bytes of `content`. The new text goes to a temporary
// file beside the target, reaches the disk, and is renamed over the target, so a failure at any
// point leaves the old content whole. A symbolic link at `path` is followed: its final target is
// replaced and the link stays. An existing file keeps its permission bits.
Status write_file(std::string path, std::string content);

// write_file, with `before_replace` run after the new text is on disk and just before it replaces
// the target; a failure there abandons the save and leaves the target as it was. Answers the
// identity token (file_identity.h) of the file as written.
Result<std::string> write_file_checked(std::string path, std::string content,
                                       const std::function<Status()>& before_replace);
// The same with the text taken part by part as it comes, each written before the next is awaited.
// A part that does not come fails the save with its source's error, like any other failure.
Result<std::string> write_file_checked(std::string path, TextParts& content,
                                       const std::function<Status()>& before_replace);

// Creates an empty file (permissions 0666 less the umask). Never opens anything that already
// exists, even if it appeared after the existence test.
Status create_text_file(std::string path);

// Creates one folder (permissions 0777 less the umask); parents are not created.
Status create_directory(std::string path);

}  // namespace vellix::files
