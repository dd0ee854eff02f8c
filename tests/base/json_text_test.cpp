#include "base/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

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

std::string arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonNesting, CountsOnlyBracketsOutsideStrings) {
  const struct {
    const char* name;
    std::string text;
    std::size_t limit;
    bool within;
  } cases[] = {
      {"flat value", "1", 0, true},
      {"one object", "{}", 1, true},
      {"one level too many", R"({"a":[]})", 1, false},
      {"at the bound", arrays(kMaxJsonNesting), kMaxJsonNesting, true},
      {"past the bound", arrays(kMaxJsonNesting + 1), kMaxJsonNesting, false},
      {"the session that crashed the start", arrays(70000), kMaxJsonNesting, false},
      {"siblings do not add up", "[[],[],[[]]]", 3, true},
      {"brackets inside a string", R"(["[[[[{{{{"])", 1, true},
      {"an escaped quote keeps the string open", R"(["\"[[[["])", 1, true},
      {"an escaped backslash ends before the quote", R"(["\\",[[]]])", 2, false},
      {"closing brackets first never go below zero", "]]]][[", 2, true},
      {"cut short", "[[[", 3, true},
  };
  for (const auto& c : cases) EXPECT_EQ(json_nesting_within(c.text, c.limit), c.within) << c.name;
}

// The bound is the one the command arguments' parser has: what it takes is taken, and no more.
TEST(JsonNesting, TheBoundIsTheCommandParsersOwn) {
  for (const std::size_t levels : {kMaxJsonNesting, kMaxJsonNesting + 1}) {
    simdjson::dom::parser parser;
    simdjson::dom::element ignored;
    const bool parsed = parser.parse(simdjson::padded_string(arrays(levels))).get(ignored) == simdjson::SUCCESS;
    EXPECT_EQ(parsed, json_nesting_within(arrays(levels), kMaxJsonNesting)) << levels;
  }
}

}  // namespace
}  // namespace vellix
