// UTF-8 checks shared by every folder that reads text or names from outside: files, the page's
// arguments, paths.
#pragma once

#include <string>
#include <string_view>

namespace vellix {

// Strict UTF-8: overlong forms, surrogates, impossible bytes and cut-off sequences are invalid.
bool is_valid_utf8(std::string_view content);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD, for names and paths shown to the
// page. Valid text (the usual case) is returned as it is after one validation pass.
std::string to_utf8_lossy(std::string_view text);

}  // namespace vellix
