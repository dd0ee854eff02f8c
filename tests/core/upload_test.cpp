#include <gtest/gtest.h>

#include <string>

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
  const auto big = hold_upload(std::string(kUploadsMaxBytes - 10, 'x'));
  ASSERT_TRUE(big.has_value());
  EXPECT_FALSE(hold_upload(std::string(11, 'y')).has_value());
  const auto small = hold_upload(std::string(10, 'z'));
  ASSERT_TRUE(small.has_value());
  EXPECT_TRUE(take_upload(*big).has_value());
  EXPECT_TRUE(take_upload(*small).has_value());
}

}  // namespace
}  // namespace vellix::core
