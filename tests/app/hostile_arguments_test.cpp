// Arguments a well-behaved page never sends: NUL characters inside strings and text that does not
// parse. None of them may reach the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/command_table.h"
#include "files/scratch.h"
#include "settings/scratch_env.h"

namespace vellix::app {
namespace {

using Kind = CommandReply::Kind;
using vellix::testing::Scratch;

const AppHandle kApp{"com.kestrow.tessary"};

// Every entry below the folder with its kind and content, to show that a call changed nothing.
std::string snapshot(const std::string& root) {
  // The entries are not sorted, so the comparison relies on an unchanged folder being listed in
  // the same order each time.
  std::string out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    out += entry.path().string();
    if (entry.is_directory()) {
      out += "/\n";
    } else {
      out += ':';
      out += Scratch::read(entry.path().string());
      out += '\n';
    }
  }
  return out;
}

// A JSON string literal holding `text` with "\u0000" at the marker "@".
std::string with_nul(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '@' ? std::string("\\u0000") : std::string(1, c);
  return out + "\"";
}

TEST(HostileArguments, NulInAnyNameOrPathIsRefusedBeforeTheDiskIsTouched) {
  Scratch scratch;
  const std::string dir = scratch.root();
  scratch.file("a.txt", "old");
  scratch.file("extra.txt", "extra");
  scratch.file("keep/inside.txt", "kept");
  // System calls take a path only up to its first NUL. Passed on unchecked, this path would mean
  // the existing a.txt, the next one extra.txt, and the third would create "fresh".
  const std::string a = with_nul(dir + "/a.txt@.bak");
  const std::string extra = with_nul(dir + "/extra.txt@/../../keep");
  const std::string fresh = with_nul(dir + "/fresh@x");
  const std::string plain_a = "\"" + dir + "/a.txt\"";
  const std::string plain_new = "\"" + dir + "/b.txt\"";

  // Apart from the NUL, each row's arguments are complete and well-formed, so nothing else can
  // explain the refusal. rename_path and search_in_workspace come twice, once for each of their
  // two strings.
  struct Case {
    const char* command;
    const char* key;  // the key that holds the NUL
    std::string args;
  } cases[] = {
      {"list_dir", "path", "{\"path\":" + with_nul(dir + "@x") + "}"},
      {"read_text_file", "path", "{\"path\":" + a + "}"},
      {"write_file", "path", "{\"path\":" + a + ",\"content\":\"new\"}"},
      {"create_text_file", "path", "{\"path\":" + fresh + "}"},
      {"create_directory", "path", "{\"path\":" + fresh + "}"},
      {"rename_path", "path", "{\"path\":" + a + ",\"newPath\":" + plain_new + "}"},
      {"rename_path", "newPath", "{\"path\":" + plain_a + ",\"newPath\":" + with_nul(dir + "/b.txt@x") + "}"},
      {"delete_path", "path", "{\"path\":" + extra + "}"},
      {"search_in_workspace", "query", "{\"query\":" + with_nul("old@") + ",\"rootPath\":\"" + dir + "\"}"},
      {"search_in_workspace", "rootPath", "{\"query\":\"old\",\"rootPath\":" + with_nul(dir + "@x") + "}"},
      {"open_print_preview", "name", "{\"name\":" + with_nul("notes@.md") + ",\"html\":\"<p>x</p>\"}"},
  };
  // Taken once, after the files are made, and compared after each command, so the first command
  // that changes the folder is the one named in the failure.
  const std::string before = snapshot(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.key);
    const CommandReply reply = dispatch_command(kApp, c.command, c.args);
    ASSERT_EQ(reply.kind, Kind::Error) << reply.payload;
    EXPECT_EQ(reply.payload, "invalid argument `" + std::string(c.key) + "` for command `" + c.command +
                                 "`: a NUL character (U+0000) is not allowed in this string");
    EXPECT_EQ(snapshot(dir), before);
  }
}

TEST(HostileArguments, NulInsideTheSettingsRecordIsRefused) {
  test::ScratchEnv env;
  const std::string file = env.config_dir(kApp.identifier) + "/settings.json";
  for (const char* record :
       {R"({"github":{"token":"ghp_a\u0000b"}})", R"({"recentFiles":["/a","/b\u0000c"]})", R"({"x\u0000":1})"}) {
    SCOPED_TRACE(record);
    const CommandReply reply = dispatch_command(kApp, "save_settings", std::string("{\"settings\":") + record + "}");
    ASSERT_EQ(reply.kind, Kind::Error) << reply.payload;
    EXPECT_EQ(reply.payload,
              "invalid argument `settings` for command `save_settings`: a NUL character (U+0000) is not allowed in its "
              "strings");
    // The refusal has to come before the settings file is created, not only before it is filled.
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

TEST(HostileArguments, NulInContentIsAnOrdinaryCharacter) {
  Scratch scratch;
  const std::string path = scratch.file("a.txt", "old");
  // The same escape that is refused in a path is accepted here, because content is data for the
  // file and not a name.
  const CommandReply reply =
      dispatch_command(kApp, "write_file", "{\"path\":\"" + path + "\",\"content\":" + with_nul("x@y") + "}");
  ASSERT_EQ(reply.kind, Kind::Value) << reply.payload;
  // The length is needed, since a string built from the literal alone would end at the NUL and
  // hold only "x".
  EXPECT_EQ(Scratch::read(path), std::string("x\0y", 3));
}

TEST(HostileArguments, ArgumentsThatDoNotParseAreReportedAsSuchNamingTheCommand) {
  Scratch scratch;
  const std::string path = scratch.file("a.txt", "old");
  std::string deep = "{\"path\":\"" + path + "\",\"content\":\"x\",\"deep\":";
  // 1,100 opening brackets and as many closing ones are well-formed JSON, so the depth alone is
  // the reason for the refusal.
  deep += std::string(1100, '[') + std::string(1100, ']') + "}";
  struct Case {
    const char* name;
    std::string args;
  } cases[] = {
      {"lone surrogate in content", "{\"path\":\"" + path + "\",\"content\":\"a\\ud800b\"}"},
      {"nested 1,100 deep", deep},
      {"not JSON at all", "not json"},
      {"cut short", "{\"path\":\"" + path + "\",\"content\":\"x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandReply reply = dispatch_command(kApp, "write_file", c.args);
    ASSERT_EQ(reply.kind, Kind::Error);
    EXPECT_NE(reply.payload.find("arguments for command `write_file`"), std::string::npos) << reply.payload;
    // Text that does not parse must not be reported as a missing `path`, which would point the
    // reader to the wrong mistake.
    EXPECT_EQ(reply.payload.find("`path`"), std::string::npos) << reply.payload;
    EXPECT_EQ(Scratch::read(path), "old");
  }
}

TEST(HostileArguments, CommandNameWithNulIsNotACommand) {
  // The length 13 is 8 for "list_dir", 1 for the NUL and 4 for "junk". A comparison that stops at
  // the NUL would see "list_dir" and run it; the 9 below takes in the name and the NUL only.
  EXPECT_EQ(dispatch_command(kApp, std::string_view("list_dir\0junk", 13), "{\"path\":\"/\"}").kind, Kind::NotHandled);
  EXPECT_FALSE(is_command_name(std::string_view("list_dir\0", 9)));
}

}  // namespace
}  // namespace vellix::app
