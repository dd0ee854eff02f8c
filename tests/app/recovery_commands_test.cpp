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

TEST_F(RecoveryCommands, SaveThenLoadThenDiscard) {
  // The text is kept as it is, newlines, JSON-looking lines and NUL characters included.
  const CommandReply saved = dispatch_command(
      app, "recovery_save",
      R"({"key":"untitled:9","path":"","name":"untitled","language":"plaintext","content":"line one\n{\"not\":\"json\"}\n\u0000"})");
  ASSERT_EQ(saved.kind, Kind::Value) << saved.payload;
  EXPECT_EQ(saved.payload, "null");

  const CommandReply loaded = dispatch_command(app, "recovery_load", "{}");
  ASSERT_EQ(loaded.kind, Kind::Value) << loaded.payload;
  EXPECT_EQ(
      loaded.payload,
      R"({"documents":[{"key":"untitled:9","path":"","name":"untitled","language":"plaintext","identity":"","content":"line one\n{\"not\":\"json\"}\n\u0000"}],"damaged":0})");

  ASSERT_EQ(dispatch_command(app, "recovery_discard", R"({"key":"untitled:9"})").kind, Kind::Value);
  const CommandReply after = dispatch_command(app, "recovery_load", "{}");
  EXPECT_EQ(after.payload, R"({"documents":[],"damaged":0})");
}

// The version of the file a text was written against comes back with it; a page that sends none
// (as before versions were kept) gets an empty one.
TEST_F(RecoveryCommands, TheFilesVersionComesBackWithTheText) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(,"identity":"801:1c:9:1700000000.000000001")", "801:1c:9:1700000000.000000001"},
      {"", ""},
  };
  for (const auto& [member, identity] : cases) {
    const CommandReply saved = dispatch_command(
        app, "recovery_save",
        R"({"key":"/w/a.txt","path":"/w/a.txt","name":"a.txt","language":"plaintext","content":"x")" + member + "}");
    ASSERT_EQ(saved.kind, Kind::Value) << saved.payload;
    files::drain_journal();
    const CommandReply loaded = dispatch_command(app, "recovery_load", "{}");
    EXPECT_NE(loaded.payload.find(R"("identity":")" + identity + R"(","content":"x")"), std::string::npos)
        << loaded.payload;
  }
}

TEST_F(RecoveryCommands, SavesWhoseArgumentsDoNotReadAreRefusedAndKeepNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {"missing required key `language`", R"({"key":"k","path":"","name":"n","content":"text"})"},
      {"missing required key `content`", R"({"key":"k","path":"","name":"n","language":"x"})"},
      {"`key` for command `recovery_save`: expected a string",
       R"({"key":1,"path":"","name":"n","language":"x","content":""})"},
      {"`content` for command `recovery_save`: expected a string",
       R"({"key":"k","path":"","name":"n","language":"x","content":null})"},
      // The key names the file on disk: a NUL would cut it short.
      {"`key` for command `recovery_save`: a NUL character",
       R"({"key":"k\u0000","path":"","name":"n","language":"x","content":""})"},
      // An entry without key would be written, then found damaged at the next start.
      {"`key` for command `recovery_save`: the recovery entry has no key",
       R"({"key":"","path":"","name":"n","language":"x","content":"text"})"},
      {"not a readable JSON object", "key=k\ntext"},
  };
  for (const auto& [problem, args] : cases) {
    const CommandReply reply = dispatch_command(app, "recovery_save", args);
    EXPECT_EQ(reply.kind, Kind::Error) << args;
    EXPECT_NE(reply.payload.find(problem), std::string::npos) << reply.payload;
  }
  EXPECT_EQ(dispatch_command(app, "recovery_load", "{}").payload, R"({"documents":[],"damaged":0})");
}

}  // namespace
}  // namespace vellix::app
