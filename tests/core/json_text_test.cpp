#include "core/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace vellix {
namespace {

TEST(JsonText, EscapesWhatJsonForbidsAndPassesTheRestThrough) {
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"quote \" backslash \\ slash /", R"("quote \" backslash \\ slash /")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("nul \0 bell \x07 unit \x1f", 19), R"("nul \u0000 bell \u0007 unit \u001f")"},
      {"délà 🙂 \u2028", "\"délà 🙂 \u2028\""},
      {"\x7f", "\"\x7f\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string out;
    append_json_string(out, c.text);
    EXPECT_EQ(out, c.json);
    // Whatever it writes reads back as the same text.
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), c.text);
  }
}

// Plain text is skipped several bytes at a time: every ASCII byte, at every place in a longer
// text and next to another one, is written as the JSON library writes it.
TEST(JsonText, EveryAsciiByteAtEveryPlaceInALongText) {
  for (int byte = 0; byte < 0x80; ++byte) {
    for (std::size_t at = 0; at < 20; ++at) {
      for (const char neighbour : {'a', '"', '\x01'}) {
        std::string text(20, 'x');
        text[at] = static_cast<char>(byte);
        text[(at + 9) % 20] = neighbour;
        std::string out;
        append_json_string(out, text);
        ASSERT_EQ(out, nlohmann::json(text).dump()) << "byte " << byte << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace vellix
