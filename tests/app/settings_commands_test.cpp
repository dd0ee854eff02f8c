/*
 * Sends save_settings and load_settings through the command table and compares the replies with
 * settings.json in the scratch config folder. Records are built as AppSettings and turned into
 * JSON by to_json, which also gives the text a load must return. A plain save answers "null", but
 * one that replaces an unreadable file answers with the path of a copy of the old bytes. Arguments
 * that do not read are refused with the file unchanged, and system errors come back as their bare
 * text.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/command_table.h"
#include "settings/app_settings.h"
#include "settings/scratch_env.h"

namespace vellix::app {
namespace {

using Kind = CommandReply::Kind;

class SettingsCommands : public testing::Test {
 protected:
  test::ScratchEnv env;
  const AppHandle app{"com.kestrow.tessary"};
  // Needs env and app to be initialised first, so it is declared last.
  const std::string file = env.config_dir(app.identifier) + "/settings.json";
};

TEST_F(SettingsCommands, SaveThenLoadGoesThroughTheTable) {
  settings::AppSettings record;
  record.theme = "paper";
  record.github = {true, "ghp_bridge", "octo"};
  record.workspace.rootPath = "/w";

  const CommandReply saved =
      dispatch_command(app, "save_settings", R"({"settings":)" + settings::to_json(record) + "}");
  ASSERT_EQ(saved.kind, Kind::Value) << saved.payload;
  EXPECT_EQ(saved.payload, "null");

  // load_settings takes no arguments and ignores whatever it is given.
  const CommandReply loaded = dispatch_command(app, "load_settings", R"({"settings":{"theme":1},"path":null})");
  ASSERT_EQ(loaded.kind, Kind::Value) << loaded.payload;
  EXPECT_EQ(loaded.payload, settings::to_json(record));
}

TEST_F(SettingsCommands, SaveOverAnUnreadableFileAnswersWithTheKeptCopy) {
  // The repeated key is what makes this text unreadable; with either member alone it would be
  // well-formed JSON with one theme.
  test::write_file(file, "{\"theme\": \"ember\", \"theme\": \"paper\"}");
  const CommandReply saved =
      dispatch_command(app, "save_settings", R"({"settings":)" + settings::to_json(settings::AppSettings{}) + "}");
  // Text instead of the usual Value tells the caller that the payload is a path, not a JSON
  // result.
  ASSERT_EQ(saved.kind, Kind::Text) << saved.payload;
  const std::string folder = env.config_dir(app.identifier) + "/settings-unreadable-";
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // path begins with the folder and name prefix; the rest of the name is left open.
  EXPECT_EQ(saved.payload.rfind(folder, 0), 0u) << saved.payload;
  EXPECT_EQ(test::read_file(saved.payload), "{\"theme\": \"ember\", \"theme\": \"paper\"}");
}

TEST_F(SettingsCommands, RecordThatDoesNotReadIsRefusedAndTheFileIsUntouched) {
  const std::string before = settings::settings_file_text(settings::AppSettings{});
  test::write_file(file, before);

  std::string without_folders = settings::to_json(settings::AppSettings{});
  // 19 is the length of the member cut out, its leading comma included, so the JSON stays
  // well-formed and lacks just one required key. If to_json stopped writing the member in this
  // form, find would give npos and replace would throw.
  without_folders.replace(without_folders.find(R"(,"recentFolders":[])"), 19, "");
  const std::pair<std::string, const char*> cases[] = {
      {R"({"settings":)" + without_folders + "}", "recentFolders"},
      {R"({"settings":null})", "object"},
      {R"({"settings":"{}"})", "object"},
      {R"({"other":1})", "missing"},
  };
  for (const auto& [args, problem] : cases) {
    const CommandReply reply = dispatch_command(app, "save_settings", args);
    ASSERT_EQ(reply.kind, Kind::Error) << args;
    // Each refusal must name the argument, the command and the problem, whichever way the record
    // fails to read.
    EXPECT_NE(reply.payload.find("`settings`"), std::string::npos) << reply.payload;
    EXPECT_NE(reply.payload.find("`save_settings`"), std::string::npos) << reply.payload;
    EXPECT_NE(reply.payload.find(problem), std::string::npos) << reply.payload;
    EXPECT_EQ(test::read_file(file), before);
  }
}

TEST_F(SettingsCommands, CommandErrorsArePlainOsTexts) {
  // A folder in the file's place makes both commands fail with the same system error. Unlike a
  // session load, which falls back to "null", a settings load reports it.
  std::filesystem::create_directories(file);
  // Both get the same arguments, which works because load_settings ignores its own.
  for (const char* command : {"load_settings", "save_settings"}) {
    const CommandReply reply =
        dispatch_command(app, command, R"({"settings":)" + settings::to_json(settings::AppSettings{}) + "}");
    EXPECT_EQ(reply.kind, Kind::Error) << command;
    EXPECT_EQ(reply.payload, "Is a directory (os error 21)") << command;
  }
}

}  // namespace
}  // namespace vellix::app
