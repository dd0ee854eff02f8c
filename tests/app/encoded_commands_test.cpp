// The commands of files in other encodings as the page calls them: the answer's fields, the
// encoding argument's checks, and a save in the file's own encoding.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/command_table.h"

namespace vellix::app {
namespace {

using Kind = CommandReply::Kind;
const AppHandle kApp{"com.kestrow.tessary"};

// GoogleTest builds a new fixture object for each test, so every test has its own root_ and files
// of one test are not seen by another.
class EncodedCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable array and not a string literal.
    char pattern[] = "/tmp/vellix-encoded-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // Binary mode keeps the bytes as given. The temporary stream is closed at the end of its
  // statement, so the content is on disk before the path is returned. An existing file of that
  // name is replaced, which the editorconfig test uses.
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
    return root_ + "/" + name;
  }
  // Returns the raw bytes, so a test can compare the encoding on disk. A file that cannot be
  // opened reads as an empty string.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // dump() throws on strings that are not valid UTF-8, so bytes such as "\xE9" may go into a file
  // through write but not into the arguments.
  static std::string args(const nlohmann::json& value) { return value.dump(); }
  std::string root_;
};

TEST_F(EncodedCommands, OpeningAnswersTheTextAndWhatDecidedItsEncoding) {
  // The length is given because the bytes contain NULs. FE FF is the big-endian byte order mark,
  // followed by 00 68 for "h" and 00 69 for "i".
  const std::string wide = write("wide.txt", std::string("\xFE\xFF\0h\0i", 6));
  const CommandReply reply = dispatch_command(kApp, "read_encoded_file", args({{"path", wide}}));
  ASSERT_EQ(reply.kind, Kind::Value) << reply.payload;
  // The mark stays in the text, as EF BB BF in UTF-8. JSON objects are compared by content, so the
  // order of the fields does not matter, but an additional field would fail.
  EXPECT_EQ(nlohmann::json::parse(reply.payload), nlohmann::json({{"text", "\xEF\xBB\xBFhi"},
                                                                  {"encoding", "UTF-16BE"},
                                                                  {"bom", true},
                                                                  {"decidedBy", "bom"},
                                                                  {"confidence", 0}}));

  // Asked for an encoding, the file is read in it.
  const std::string latin1 = write("latin1.txt", "caf\xE9");
  const CommandReply chosen =
      dispatch_command(kApp, "read_encoded_file", args({{"path", latin1}, {"encoding", "KOI8-R"}}));
  ASSERT_EQ(chosen.kind, Kind::Value) << chosen.payload;
  const auto answer = nlohmann::json::parse(chosen.payload);
  // Byte E9 is U+0418 in KOI8-R, which is D0 98 in UTF-8. In ISO-8859-1 it would be é, so the
  // result shows that the requested encoding was used.
  EXPECT_EQ(answer["text"], "caf\xD0\x98");
  EXPECT_EQ(answer["decidedBy"], "chosen");
}

TEST_F(EncodedCommands, AnEncodingICUDoesNotKnowIsRefusedByName) {
  const std::string path = write("a.txt", "a");
  const struct {
    const char* command;
    nlohmann::json args;
    const char* key;
  } cases[] = {
      {"read_encoded_file", {{"path", path}, {"encoding", "no-such-charset"}}, "encoding"},
      {"read_encoded_file", {{"path", path}, {"fallback", "no-such-charset"}}, "fallback"},
      {"save_encoded_file",
       {{"path", path}, {"content", "b"}, {"expected", ""}, {"encoding", "no-such-charset"}},
       "encoding"},
      {"save_encoded_file", {{"path", path}, {"content", "b"}, {"expected", ""}, {"encoding", ""}}, "encoding"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.args.dump());
    const CommandReply reply = dispatch_command(kApp, row.command, args(row.args));
    ASSERT_EQ(reply.kind, Kind::Error);
    // The message is put together from the row, for example: invalid argument `fallback` for
    // command `read_encoded_file`: unknown encoding "no-such-charset".
    EXPECT_EQ(reply.payload, std::string("invalid argument `") + row.key + "` for command `" + row.command +
                                 "`: unknown encoding \"" + row.args[row.key].get<std::string>() + "\"");
  }
  // The refused saves carried the content "b". The file still holds "a", so the encoding has to be
  // checked before anything is written.
  EXPECT_EQ(read(path), "a");
}

TEST_F(EncodedCommands, ASaveWritesTheEncodingAndAnswersTheIdentity) {
  const std::string path = write("latin1.txt", "caf\xE9\n");
  // The identity stands for the state of the file that the page last saw. It goes back as
  // `expected`, and the save goes ahead only while the file still matches it.
  const CommandReply identity = dispatch_command(kApp, "file_identity", args({{"path", path}}));
  ASSERT_EQ(identity.kind, Kind::Text);
  const CommandReply saved = dispatch_command(
      kApp, "save_encoded_file",
      args(
          {{"path", path}, {"content", "caf\xC3\xA9!\n"}, {"expected", identity.payload}, {"encoding", "ISO-8859-1"}}));
  ASSERT_EQ(saved.kind, Kind::Text) << saved.payload;
  // The two UTF-8 bytes C3 A9 of the argument end up as the single byte E9 in the file.
  EXPECT_EQ(read(path), "caf\xE9!\n");
  // A save answers the new identity, so the page can use it as `expected` for its next save
  // without asking for file_identity in between.
  EXPECT_EQ(dispatch_command(kApp, "file_identity", args({{"path", path}})).payload, saved.payload);

  // Against the old identity the file has changed on disk.
  const CommandReply stale = dispatch_command(
      kApp, "save_encoded_file",
      args({{"path", path}, {"content", "x"}, {"expected", identity.payload}, {"encoding", "ISO-8859-1"}}));
  ASSERT_EQ(stale.kind, Kind::Error);
  EXPECT_EQ(stale.payload, "The file has changed on disk.");
  // The refused save leaves the bytes of the first one in place.
  EXPECT_EQ(read(path), "caf\xE9!\n");
}

TEST_F(EncodedCommands, TheEditorconfigPropertiesComeAsAnObject) {
  // `root = true` ends the search for further .editorconfig files here, so one in a folder above
  // cannot change the answer.
  write(".editorconfig", "root = true\n[*.c]\nindent_style = tab\ncharset = latin1\n");
  const CommandReply reply = dispatch_command(kApp, "editorconfig_properties", args({{"path", root_ + "/main.c"}}));
  ASSERT_EQ(reply.kind, Kind::Value) << reply.payload;
  // indent_size is not in the file: under the EditorConfig rules it becomes "tab" when
  // indent_style is tab and no size is given. main.c is never created, so the path alone decides
  // which section applies.
  EXPECT_EQ(nlohmann::json::parse(reply.payload),
            nlohmann::json({{"indent_style", "tab"}, {"charset", "latin1"}, {"indent_size", "tab"}}));

  // The section header lacks its closing bracket. The error has to name the file, followed by a
  // colon; what comes after that is left open.
  write(".editorconfig", "root = true\n[*.c\nindent_style = tab\n");
  const CommandReply broken = dispatch_command(kApp, "editorconfig_properties", args({{"path", root_ + "/main.c"}}));
  EXPECT_EQ(broken.kind, Kind::Error);
  EXPECT_NE(broken.payload.find(".editorconfig:"), std::string::npos) << broken.payload;
}

}  // namespace
}  // namespace vellix::app
