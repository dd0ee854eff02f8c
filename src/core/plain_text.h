// What the page's editor would otherwise find out by reading a text part character by character:
// whether the part is plain (tabs, line feeds and printable ASCII only) and how many lines it
// breaks. Told alongside each part of a large text, it lets the page skip its slowest scans.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vellix::core {

// The number of line feeds in `bytes` when every byte is a tab, a line feed or printable ASCII
// (0x20 to 0x7E); nothing when any other byte is there (a carriage return, a control character,
// anything beyond ASCII).
std::optional<std::size_t> plain_line_feeds(std::string_view bytes);

}  // namespace vellix::core
