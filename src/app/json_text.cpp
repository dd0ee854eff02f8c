#include "app/json_text.h"

#include <array>
#include <cstdint>

namespace vellix {

namespace {

// Escaping is written here rather than taken from the JSON library because the library decodes
// every code point on the way out; file contents of up to 10 MB go through this, so it copies
// whole runs of plain bytes at memory speed and stops only at the bytes JSON forbids raw.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<std::uint8_t>(data[i]);
    if (!kNeedsEscape[byte]) continue;
    out.append(data + run_start, i - run_start);
    run_start = i + 1;
    switch (byte) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
  }
  out.append(data + run_start, size - run_start);
  out.push_back('"');
}

std::string to_json(const std::string& text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace vellix
