// What a document last read or wrote on disk, so that a save can tell whether another program
// changed the file in between.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "base/result.h"
#include "files/text_parts.h"

namespace vellix::files {

inline constexpr std::string_view kChangedOnDiskMessage = "The file has changed on disk.";

// The identity of a file's metadata as an opaque token: device, inode, size and modification
// time with nanoseconds. Equal tokens mean the file was not replaced or rewritten as far as the
// file system can tell. The change time is left out: a rename alone updates it.
std::string identity_token(const struct stat& info);

// The token of the file at `path` (symbolic links followed), or "" when nothing is there.
Result<std::string> file_identity(std::string path);

// Saves like write_file, but only while the file at `path` still has the identity `expected`
// ("" meaning that nothing may be there). The check runs before the new text is written and again
// just before it replaces the file. Answers the identity of the file as written.
Result<std::string> save_text_file(std::string path, std::string content, std::string expected);
// The same with the text written part by part as it comes, after the first check.
Result<std::string> save_text_file(std::string path, TextParts& content, std::string expected);

}  // namespace vellix::files
