/*
 * Checks how large call arguments are parked and put back together. One side holds a body under a
 * token that can be redeemed once, within a shared limit on bytes. The other joins a string posted
 * on its own with the JSON text of the remaining arguments. is_object_text has to accept that text
 * before with_posted_string is given it.
 */
#include <gtest/gtest.h>

#include <simdjson.h>

#include <optional>
#include <string>
#include <vector>

#include "core/reply_pickup.h"

namespace vellix::core {
namespace {

TEST(Upload, ATokenIsTakenOnceAndAnUnknownOneNamesNothing) {
  const auto token = hold_upload(R"({"path":"/tmp/x","content":"once"})");
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->size(), 32u);
  EXPECT_FALSE(take_upload("not-a-token").has_value());
  const auto first = take_upload(*token);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, R"({"path":"/tmp/x","content":"once"})");
  EXPECT_FALSE(take_upload(*token).has_value());
}

TEST(Upload, HeldUploadsTogetherStayUnderTheBound) {
  // Leaves room for exactly 10 bytes: 11 more are refused, 10 more still fit, so the bound itself
  // may be reached.
  const auto big = hold_upload(std::string(kUploadsMaxBytes - 10, 'x'));
  ASSERT_TRUE(big.has_value());
  EXPECT_FALSE(hold_upload(std::string(11, 'y')).has_value());
  const auto small = hold_upload(std::string(10, 'z'));
  ASSERT_TRUE(small.has_value());
  // The store is shared across tests, so both uploads are taken out again.
  EXPECT_TRUE(take_upload(*big).has_value());
  EXPECT_TRUE(take_upload(*small).has_value());
}

// A string posted alone comes back as its key's value beside the other arguments, whatever bytes it
// holds, and only an object's text takes it.
TEST(Upload, APostedStringRejoinsTheOtherArguments) {
  using namespace std::string_literals;
  // The s suffix keeps the whole literal; without it the string would end at the NUL.
  const std::string text = "\"quoted\" \\ back\\slash\nline\ttab\r\x01\0nul \u00e9 \U0001F642 </script>"s;
  struct Case {
    std::string others;
    std::string key;
    std::optional<std::string> path;  // the other argument expected, if any
  };
  // An empty object, one whose value has escaped quotes, and a key that itself needs escaping.
  const std::vector<Case> joined = {
      {"{}", "content", std::nullopt},
      {R"({"path":"/tmp/a \"b\""})", "content", "/tmp/a \"b\""},
      {R"({"path":"/x","expected":""})", "we\"ird\\key", "/x"},
  };
  for (const auto& c : joined) {
    ASSERT_TRUE(is_object_text(c.others)) << c.others;
    const std::string json = with_posted_string(c.others, c.key, text);
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    ASSERT_EQ(parser.parse(json).get(document), simdjson::SUCCESS) << json;
    std::string_view value;
    ASSERT_EQ(document[c.key].get_string().get(value), simdjson::SUCCESS) << json;
    EXPECT_EQ(value, text);
    std::string_view path;
    // When no path was given, the lookup has to fail rather than find something.
    EXPECT_EQ(document["path"].get_string().get(path) == simdjson::SUCCESS, c.path.has_value()) << json;
    if (c.path) {
      EXPECT_EQ(path, *c.path);
    }
  }
  for (const std::string others : {"", "{", "}", "[]", "null", R"("{}")", "[{}]"}) {
    EXPECT_FALSE(is_object_text(others)) << others;
  }
}

}  // namespace
}  // namespace vellix::core
