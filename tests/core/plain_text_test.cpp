// A part is plain only when the page's editor would find nothing in it but tabs, line feeds and
// printable ASCII; its line feeds are then counted.
#include "core/plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vellix::core {
namespace {

TEST(PlainText, TabsLineFeedsAndPrintableAsciiOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::size_t> line_feeds;
  };
  const std::string long_text = std::string(70000, 'x') + "\n" + std::string(70000, ' ') + "\n~";
  const std::vector<Case> cases = {
      {"empty", "", 0},
      {"one line", "just text", 0},
      {"lines, tabs, every printable character", "\tif (a) {\n\t\treturn ~b;\n}\n !~", 3},
      {"long, so that the vector loop and its tail both run", long_text, 2},
      {"only line feeds", "\n\n\n", 3},
      {"a carriage return", "a\r\nb", std::nullopt},
      {"a lone carriage return at the end", std::string(100, 'a') + "\r", std::nullopt},
      {"a NUL byte", std::string("a\0b", 3), std::nullopt},
      {"a control character", "bell\a", std::nullopt},
      {"the unit separator, just below space", "a\x1f", std::nullopt},
      {"the delete character, just above tilde", "rub\x7f", std::nullopt},
      {"a letter beyond ASCII", "caf\xc3\xa9\n", std::nullopt},
      {"a byte order mark",
       "\xef\xbb\xbf"
       "a",
       std::nullopt},
      {"the odd byte deep in a long text", std::string(5000, 'a') + "\xe2\x80\xa8" + std::string(5000, 'b'),
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_line_feeds(c.bytes), c.line_feeds) << c.name;
  }
}

}  // namespace
}  // namespace vellix::core
