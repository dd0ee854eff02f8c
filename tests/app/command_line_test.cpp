/*
 * Checks how parse_command_line turns an argument list and a working folder into a CommandLine,
 * comparing whole values against a table of cases. Two small builders make the expected values,
 * one for a run that opens paths and one for a run that ends in another action, so a row states
 * just what differs from a default CommandLine. The last test ties the one-line usage text to the
 * start of the help text.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

namespace vellix::app {
namespace {

using Action = CommandLine::Action;

CommandLine open(std::vector<std::string> paths) {
  CommandLine line;
  line.paths = std::move(paths);
  return line;
}

// The paths stay empty here, so the row with "a" before "-h" expects the path already read to be
// absent from the result.
CommandLine only(Action action, std::string problem = {}) {
  CommandLine line;
  line.action = action;
  line.problem = std::move(problem);
  return line;
}

struct Case {
  const char* name;
  std::vector<std::string_view> args;
  // An empty value stands for an unknown working folder: "a" is then a usage error, while "/a"
  // still opens.
  std::string_view cwd;
  CommandLine expected;
};

TEST(CommandLine, ParsesArgumentsInOrder) {
  const Case cases[] = {
      {"no arguments", {}, "/home/u", open({})},
      {"relative file", {"notes.txt"}, "/home/u", open({"/home/u/notes.txt"})},
      {"absolute kept", {"/etc/hosts"}, "/home/u", open({"/etc/hosts"})},
      {"order kept", {"b.txt", "/srv", "a.txt"}, "/w", open({"/w/b.txt", "/srv", "/w/a.txt"})},
      {"dot and slashes cleaned", {"./src//main.cpp", "proj/"}, "/w/", open({"/w/src/main.cpp", "/w/proj"})},
      {"parent resolved as text", {"../x", "/../.."}, "/w/sub", open({"/w/x", "/"})},
      {"dot is the working folder", {"."}, "/w", open({"/w"})},
      {"root", {"/"}, "/w", open({"/"})},
      {"single dash is a path", {"-"}, "/w", open({"/w/-"})},
      {"double dash ends options", {"--", "--help", "-x"}, "/w", open({"/w/--help", "/w/-x"})},
      {"automation accepted", {"--automation", "a"}, "/w", open({"/w/a"})},
      {"help", {"--help"}, "/w", only(Action::Help)},
      {"short help", {"a", "-h"}, "/w", only(Action::Help)},
      {"version", {"--version", "--bogus"}, "/w", only(Action::Version)},
      {"first decides", {"--bogus", "--help"}, "/w",
       only(Action::UsageError, "unknown option '--bogus'")},
      {"unknown short option", {"-x"}, "/w", only(Action::UsageError, "unknown option '-x'")},
      {"option with value is unknown", {"--help=1"}, "/w",
       only(Action::UsageError, "unknown option '--help=1'")},
      {"empty path", {""}, "/w", only(Action::UsageError, "empty path")},
      {"relative without working folder", {"a"}, "",
       only(Action::UsageError, "the working folder is unknown, give 'a' as an absolute path")},
      {"absolute without working folder", {"/a"}, "", open({"/a"})},
  };
  for (const Case& c : cases) {
    // The rows share one body, so the name tells which one failed, and EXPECT lets the rows after
    // it still run.
    EXPECT_EQ(parse_command_line(c.args, c.cwd), c.expected) << c.name;
  }
}

TEST(CommandLine, UsageIsOneLine) {
  EXPECT_EQ(usage_line("vellix-editor").find('\n'), std::string::npos);
  EXPECT_TRUE(help_text("vellix-editor", "Vellix Editor", "0.1.1").starts_with(usage_line("vellix-editor")));
}

}  // namespace
}  // namespace vellix::app
