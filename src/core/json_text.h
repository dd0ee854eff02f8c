// Writing JSON text for command results.
#pragma once

#include <string>
#include <string_view>

#include "app/result.h"

namespace vellix {

// Appends `text` as a JSON string literal. The input is passed through byte for byte apart from
// the characters JSON requires escaped; callers hand in valid UTF-8.
void append_json_string(std::string& out, std::string_view text);

inline std::string to_json(const Done&) { return "null"; }
std::string to_json(const std::string& text);

}  // namespace vellix
