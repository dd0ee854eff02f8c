// A path argument that is not absolute would act on the host's working folder, which the page
// never shows. Every command refuses it before anything touches the disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/command_table.h"
#include "files/scratch.h"

namespace vellix::app {
namespace {

using Kind = CommandReply::Kind;
using vellix::testing::Scratch;

const AppHandle kApp{"com.kestrow.tessary"};

// Gives the whole tree under root as one string, a line per entry: a folder is its path and a
// slash, a file its path, a colon and its content. With sub/inside.txt holding "old", the lines
// end in "/sub/" and "/sub/inside.txt:old". Listing folders too means that a newly made empty one
// also shows as a difference.
std::string snapshot(const std::string& root) {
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

// The parentheses in the first line pick the constructor taking a count and a character; braces
// would make a string of two characters. Nothing is escaped, so the text must need no escaping in
// JSON.
std::string quoted(const std::string& text) {
  std::string out(1, '"');
  out += text;
  out += '"';
  return out;
}

// Runs in a working folder holding the files a relative path would reach.
class RelativePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.file("rel.txt", "old");
    scratch_.file("sub/inside.txt", "old");
    // Must be read before the change below, or the way back would be lost.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.root());
  }
  // The working folder belongs to the whole process, so without this later tests would run inside
  // the scratch folder. It runs before the members are destroyed, while both are still valid.
  void TearDown() override { std::filesystem::current_path(previous_); }

  Scratch scratch_;
  std::filesystem::path previous_;
};

TEST_F(RelativePaths, EveryPathArgumentMustBeAbsolute) {
  const std::string absolute = quoted(scratch_.path("rel.txt"));
  // Only a path: no such file is made, so the rename case has a valid target and can fail on its
  // relative source alone.
  const std::string fresh = quoted(scratch_.path("fresh.txt"));
  struct Case {
    const char* command;
    const char* key;  // the key holding the relative path
    std::string args;
    // The end of the expected message, which tells an empty string apart from a relative path.
    const char* got;
  } cases[] = {
      {"list_dir", "path", R"({"path":"."})", "a relative path"},
      {"list_dir", "path", R"({"path":"sub"})", "a relative path"},
      {"read_text_file", "path", R"({"path":"rel.txt"})", "a relative path"},
      {"write_file", "path", R"({"path":"rel.txt","content":"new"})", "a relative path"},
      {"write_file", "path", R"({"path":"","content":"new"})", "an empty string"},
      {"write_file", "path", R"({"path":"./made.txt","content":"new"})", "a relative path"},
      {"file_identity", "path", R"({"path":"rel.txt"})", "a relative path"},
      {"save_text_file", "path", R"({"path":"rel.txt","content":"new","expected":""})", "a relative path"},
      {"create_text_file", "path", R"({"path":"made.txt"})", "a relative path"},
      {"create_directory", "path", R"({"path":"made"})", "a relative path"},
      {"rename_path", "path", "{\"path\":\"rel.txt\",\"newPath\":" + fresh + "}", "a relative path"},
      {"rename_path", "newPath", "{\"path\":" + absolute + ",\"newPath\":\"moved.txt\"}", "a relative path"},
      {"delete_path", "path", R"({"path":"rel.txt"})", "a relative path"},
      {"delete_path", "path", R"({"path":"sub/../sub"})", "a relative path"},
      {"search_in_workspace", "rootPath", R"({"query":"old","rootPath":"."})", "a relative path"},
      {"search_in_workspace", "rootPath", R"({"query":"old","rootPath":""})", "an empty string"},
  };
  // Taken once and compared after every case, so a change made by any command shows up at the case
  // that caused it.
  const std::string before = snapshot(scratch_.root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandReply reply = dispatch_command(kApp, c.command, c.args);
    // Stops at the first command that is not refused, since it may have altered the files that
    // later cases rely on.
    ASSERT_EQ(reply.kind, Kind::Error) << reply.payload;
    // For the second rename case this reads: invalid argument `newPath` for command `rename_path`,
    // followed by the expected form and "got a relative path".
    EXPECT_EQ(reply.payload, "invalid argument `" + std::string(c.key) + "` for command `" + c.command +
                                 "`: expected an absolute path beginning with \"/\", got " + c.got);
    EXPECT_EQ(snapshot(scratch_.root()), before);
  }
}

// The counterpart to the refusals: the same file, named absolutely, can be written and read. The
// read must give "new", the text written just before it, so the two steps depend on their order.
TEST_F(RelativePaths, AbsolutePathsStillWork) {
  const std::string path = scratch_.path("rel.txt");
  const CommandReply wrote = dispatch_command(kApp, "write_file", "{\"path\":\"" + path + "\",\"content\":\"new\"}");
  ASSERT_EQ(wrote.kind, Kind::Value) << wrote.payload;
  EXPECT_EQ(Scratch::read(path), "new");
  // "/" alone and paths with dot steps are absolute: used as they are.
  const CommandReply listed =
      dispatch_command(kApp, "read_text_file", "{\"path\":\"" + scratch_.root() + "/sub/../rel.txt\"}");
  ASSERT_EQ(listed.kind, Kind::Text) << listed.payload;
  EXPECT_EQ(listed.payload, "new");
}

}  // namespace
}  // namespace vellix::app
