// What the build-time generators share: the fault that fails the build naming the entry, and the
// C++ string literal of a text written into the generated source.
#pragma once

#include <string>

namespace vellix::generator {

struct Fault {
  std::string message;
};

[[noreturn]] inline void fault(const std::string& where, const std::string& problem) {
  throw Fault{where + ": " + problem};
}

// A C++ string literal; octal escapes, which never swallow the character after them.
inline std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                             static_cast<char>('0' + (c & 7)), 0};
      out += digits;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace vellix::generator
