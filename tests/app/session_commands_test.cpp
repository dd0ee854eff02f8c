/*
 * Sends save_session and load_session through the command table and checks the replies against
 * session.json in the scratch state folder. A save answers "null" and takes only an object within
 * a size limit; a load gives the stored record back, or "null" when there is none it can use. The
 * tests share no state beyond the fixture's members, and several plant or inspect the file
 * directly, so that each command is also checked on its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <string>

#include "app/command_table.h"
#include "settings/scratch_env.h"

namespace vellix::app {
namespace {

using Kind = CommandReply::Kind;

class SessionCommands : public testing::Test {
 protected:
  test::ScratchEnv env;
  const AppHandle app{"com.kestrow.tessary"};
  // Built from env and app, so it must stay declared after both: members are initialised in order
  // of declaration.
  const std::string file = env.state_dir(app.identifier) + "/session.json";
};

TEST_F(SessionCommands, SaveThenLoadGivesTheRecordBackAndLeavesSettingsAlone) {
  const std::string record = R"({"tabs":[{"path":"/w/a b.txt","line":3}],"active":0})";
  const CommandReply saved = dispatch_command(app, "save_session", R"({"session":)" + record + "}");
  ASSERT_EQ(saved.kind, Kind::Value) << saved.payload;
  EXPECT_EQ(saved.payload, "null");
  // The session lives in the state folder and the settings in the config folder; a session save
  // must not create the latter's file.
  EXPECT_FALSE(std::filesystem::exists(env.config_dir(app.identifier) + "/settings.json"));

  const CommandReply loaded = dispatch_command(app, "load_session", "{}");
  ASSERT_EQ(loaded.kind, Kind::Value) << loaded.payload;
  EXPECT_EQ(loaded.payload, record);
}

TEST_F(SessionCommands, NoRecordOrOneThatNoLongerReadsLoadsAsNull) {
  // nullopt leaves the file out altogether, while "" creates one with no bytes; the two are
  // separate cases with the same answer.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"no file", std::nullopt},
      {"cut short", R"({"tabs":[{"path":"/w/a)"},
      {"not an object", R"([1,2])"},
      {"empty", ""},
  };
  for (const auto& [name, text] : cases) {
    std::filesystem::remove(file);
    if (text) test::write_file(file, *text);
    const CommandReply loaded = dispatch_command(app, "load_session", "{}");
    ASSERT_EQ(loaded.kind, Kind::Value) << name << ": " << loaded.payload;
    EXPECT_EQ(loaded.payload, "null") << name;
  }
}

// A null, a string that merely contains "{}" and a missing key are each refused with an error
// naming the key, and no file appears.
TEST_F(SessionCommands, OnlyAnObjectIsStored) {
  for (const char* args : {R"({"session":null})", R"({"session":"{}"})", R"({"other":{}})"}) {
    const CommandReply reply = dispatch_command(app, "save_session", args);
    ASSERT_EQ(reply.kind, Kind::Error) << args;
    EXPECT_NE(reply.payload.find("`session`"), std::string::npos) << reply.payload;
    EXPECT_FALSE(std::filesystem::exists(file)) << args;
  }
}

TEST_F(SessionCommands, ARecordBeyondTheLimitIsRefusedAndTheOldOneKept) {
  test::write_file(file, R"({"tabs":[]})");
  // The padding alone is 1048576 bytes and the braces, key and quotes round it add 10, so the
  // record is just over 1 MiB.
  const std::string huge = R"({"session":{"pad":")" + std::string(1024 * 1024, 'x') + R"("}})";
  const CommandReply reply = dispatch_command(app, "save_session", huge);
  ASSERT_EQ(reply.kind, Kind::Error);
  EXPECT_EQ(reply.payload, "File too large (os error 27)");
  EXPECT_EQ(test::read_file(file), R"({"tabs":[]})");
}

TEST_F(SessionCommands, AFolderInTheWayIsTheOsError) {
  // Makes session.json itself a folder, along with its parents, so that it cannot be written or
  // read as a file.
  std::filesystem::create_directories(file);
  const CommandReply saved = dispatch_command(app, "save_session", R"({"session":{}})");
  EXPECT_EQ(saved.kind, Kind::Error);
  EXPECT_EQ(saved.payload, "Is a directory (os error 21)");
  // Loading never stands in the way of a start.
  const CommandReply loaded = dispatch_command(app, "load_session", "{}");
  EXPECT_EQ(loaded.kind, Kind::Value);
  EXPECT_EQ(loaded.payload, "null");
}

}  // namespace
}  // namespace vellix::app
