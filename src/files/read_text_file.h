#pragma once

#include <string>

#include "base/result.h"

namespace vellix::files {

// The whole text of the file at `path`, or the reason it cannot be opened as text.
Result<std::string> read_text_file(std::string path);

// The bytes of the regular file at `path`, refused as read_text_file refuses it before it looks
// at what the bytes are (a folder, a pipe or device, a file over the size limit).
Result<std::string> read_file_bytes(const std::string& path);

}  // namespace vellix::files
