#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "files/recovery_journal.h"
#include "settings/scratch_env.h"

namespace vellix::app {
namespace {

using Kind = CommandReply::Kind;

class RecoveryCommands : public testing::Test {
 protected:
  test::ScratchEnv env;
  const AppHandle app{"com.kestrow.tessary"};
};

TEST_F(RecoveryCommands, UploadThenLoadThenDiscard) {
  // The text after the header line is taken as it is, newlines and all.
  const std::string text = "line one\n{\"not\":\"json\"}\n";
  const CommandReply saved =
      dispatch_upload(app, "recovery_save", R"({"key":"untitled:9","path":"","name":"untitled","language":"plaintext"})"
                                            "\n" + text);
  ASSERT_EQ(saved.kind, Kind::Value) << saved.payload;

  const CommandReply loaded = dispatch_command(app, "recovery_load", "{}");
  ASSERT_EQ(loaded.kind, Kind::Value) << loaded.payload;
  EXPECT_EQ(loaded.payload,
            R"({"documents":[{"key":"untitled:9","path":"","name":"untitled","language":"plaintext","content":"line one\n{\"not\":\"json\"}\n"}],"damaged":0})");

  ASSERT_EQ(dispatch_command(app, "recovery_discard", R"({"key":"untitled:9"})").kind, Kind::Value);
  const CommandReply after = dispatch_command(app, "recovery_load", "{}");
  EXPECT_EQ(after.payload, R"({"documents":[],"damaged":0})");
}

TEST_F(RecoveryCommands, AnUploadIsCheckedAtOnceAndTakesEffectInItsTurn) {
  std::vector<std::function<void()>> deferred;
  const Deferred defer = [&](std::function<void()> effect) { deferred.push_back(std::move(effect)); };
  EXPECT_EQ(dispatch_upload(app, "recovery_save", "no header", defer).kind, Kind::Error);
  EXPECT_TRUE(deferred.empty());
  const CommandReply saved = dispatch_upload(
      app, "recovery_save", R"({"key":"k","path":"","name":"n","language":"plaintext"})" "\ntext", defer);
  ASSERT_EQ(saved.kind, Kind::Value) << saved.payload;
  EXPECT_EQ(dispatch_command(app, "recovery_load", "{}").payload, R"({"documents":[],"damaged":0})");
  ASSERT_EQ(deferred.size(), 1u);
  deferred.front()();
  EXPECT_NE(dispatch_command(app, "recovery_load", "{}").payload.find(R"("content":"text")"), std::string::npos);
}

TEST_F(RecoveryCommands, UploadsThatDoNotReadAreRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"no header line", "just text"},
      {"missing", R"({"key":"k","path":"","name":"n"})" "\ntext"},
      {"expected a string", R"({"key":1,"path":"","name":"n","language":"x"})" "\ntext"},
  };
  for (const auto& [problem, body] : cases) {
    const CommandReply reply = dispatch_upload(app, "recovery_save", body);
    EXPECT_EQ(reply.kind, Kind::Error) << body;
    EXPECT_NE(reply.payload.find(problem), std::string::npos) << reply.payload;
  }
  EXPECT_EQ(dispatch_upload(app, "other", "{}\n").kind, Kind::NotHandled);
  EXPECT_EQ(dispatch_command(app, "recovery_load", "{}").payload, R"({"documents":[],"damaged":0})");
}

}  // namespace
}  // namespace vellix::app
