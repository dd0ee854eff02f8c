#include "base/json_text.h"

#include <array>
#include <cstdint>
#include <cstring>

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

// Whether any of the 8 bytes at `p` needs escaping: a control byte, '"' or '\\' (word-wise bit
// tricks that are exact for "is there any", so plain text is skipped 8 bytes at a time).
inline bool word_needs_escape(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t below_space = (x - kOnes * 0x20) & ~x & kHigh;
  return (below_space | has_zero(x ^ (kOnes * '"')) | has_zero(x ^ (kOnes * '\\'))) != 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t run_start = 0;
  std::size_t i = 0;
  for (;;) {
    while (i + 8 <= size && !word_needs_escape(data + i)) i += 8;
    if (i >= size) break;
    const auto byte = static_cast<std::uint8_t>(data[i]);
    if (!kNeedsEscape[byte]) {
      ++i;
      continue;
    }
    out.append(data + run_start, i - run_start);
    run_start = ++i;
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

bool json_nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::string to_json(const std::string& text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace vellix
