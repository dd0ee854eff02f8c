// Small file-descriptor helpers shared by the file commands and the settings storage.
#pragma once

#include <string_view>

namespace vellix::files {

// Writes all of `bytes`, retrying short writes and interruptions; false with errno set on error.
bool write_all(int fd, std::string_view bytes);

}  // namespace vellix::files
