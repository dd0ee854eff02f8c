// Writing JSON text for command results.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vellix {

// Appends `text` as a JSON string literal. The input is passed through byte for byte apart from
// the characters JSON requires escaped; callers hand in valid UTF-8.
void append_json_string(std::string& out, std::string_view text);

// The deepest nesting of arrays and objects the host reads in any JSON: the bound the command
// arguments' parser has, so that whatever the page could send, the host can read back.
inline constexpr std::size_t kMaxJsonNesting = 1024;

// Whether no array or object in `text` opens more than `limit` levels deep, counting brackets
// outside strings. Only the depth is looked at: a parser still judges the text, with its own
// nesting bounded by this check beforehand.
bool json_nesting_within(std::string_view text, std::size_t limit);

inline std::string to_json(const Done&) { return "null"; }
std::string to_json(const std::string& text);

}  // namespace vellix
