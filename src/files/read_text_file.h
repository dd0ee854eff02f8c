#pragma once

#include <string>

#include "base/result.h"

namespace vellix::files {

// The whole text of the file at `path`, or the reason it cannot be opened as text.
Result<std::string> read_text_file(std::string path);

}  // namespace vellix::files
