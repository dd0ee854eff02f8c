/*
 * Calls dispatch_command with a command name and a string of JSON arguments, then checks the kind
 * and payload of the CommandReply. An unknown name gives NotHandled, a bad argument or a failed
 * read gives Error with a plain-text message, and a file's content comes back as Text. The tests
 * that need files make their own folder under /tmp and remove it as their last step.
 */
#include "app/command_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vellix::app {
namespace {

using Kind = CommandReply::Kind;

const AppHandle kApp{"com.kestrow.tessary"};

TEST(Dispatcher, UnknownNamesAreNotHandled) {
  // The upper-case name and the one with a trailing blank show that names are matched exactly. The
  // arguments are well-formed, so the name alone decides the reply.
  for (const char* name : {"no_such_command", "READ_TEXT_FILE", "read_text_file ", "", "shell.window.hide"}) {
    SCOPED_TRACE(name);
    const CommandReply reply = dispatch_command(kApp, name, R"({"path":"/tmp"})");
    EXPECT_EQ(reply.kind, Kind::NotHandled);
    EXPECT_FALSE(is_command_name(name));
  }
}

TEST(Dispatcher, ArgumentErrorsNameTheKeyAndTheCommand) {
  // `problem` is a fragment that the message must contain, not the whole message. An array in
  // place of the arguments object counts as a missing key.
  struct Case {
    const char* args;
    const char* problem;
  } cases[] = {
      {"{}", "missing"},
      {R"({"path":42})", "a number"},
      {R"({"path":null})", "null"},
      {R"({"path":["/tmp"]})", "an array"},
      {R"({"path":{"p":1}})", "an object"},
      {R"({"path":true})", "a boolean"},
      {"[]", "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandReply reply = dispatch_command(kApp, "read_text_file", c.args);
    EXPECT_EQ(reply.kind, Kind::Error);
    EXPECT_NE(reply.payload.find("`path`"), std::string::npos) << reply.payload;
    EXPECT_NE(reply.payload.find("`read_text_file`"), std::string::npos) << reply.payload;
    EXPECT_NE(reply.payload.find(c.problem), std::string::npos) << reply.payload;
  }
}

TEST(Dispatcher, ResultsAndPlainTextErrors) {
  char pattern[] = "/tmp/vellix-dispatch-XXXXXX";
  const std::string root = mkdtemp(pattern);
  // Quotes, line break, tab, backslash and control character would each be escaped in JSON, so a
  // payload that had been quoted could not equal these bytes.
  std::ofstream(root + "/quote.txt") << "say \"hi\"\n\ttab \\ done\x01";
  const std::string args = R"({"path":")" + root + R"(/quote.txt","unused":[1,2]})";
  // A string result is handed over as it is, to be passed to the page without JSON quoting.
  const CommandReply value = dispatch_command(kApp, "read_text_file", args);
  EXPECT_EQ(value.kind, Kind::Text);
  EXPECT_EQ(value.payload, "say \"hi\"\n\ttab \\ done\x01");

  const CommandReply error = dispatch_command(kApp, "read_text_file", R"({"path":")" + root + R"(/nope"})");
  EXPECT_EQ(error.kind, Kind::Error);
  EXPECT_EQ(error.payload, "No such file or directory (os error 2)");
  std::filesystem::remove_all(root);
}

TEST(Dispatcher, EscapedArgumentsAreDecoded) {
  char pattern[] = "/tmp/vellix-dispatch-XXXXXX";
  const std::string root = mkdtemp(pattern);
  std::ofstream(root + "/é \"q\".txt") << "ok";
  const CommandReply reply = dispatch_command(kApp, "read_text_file", R"({"path":")" + root + R"(/\u00e9 \"q\".txt"})");
  EXPECT_EQ(reply.kind, Kind::Text) << reply.payload;
  EXPECT_EQ(reply.payload, "ok");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vellix::app
