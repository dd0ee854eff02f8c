/*
 * Checks how arguments and a working folder become a CommandLine, comparing whole values built by
 * two small helpers. One table uses made-up folders to pin option handling and the textual
 * cleaning of paths. A fixture then builds real folders and links, where cleaning ".." as text
 * would name the wrong file, and compares the parsed path with what the kernel opens. Dropped
 * paths go through the same tree, and the usage and help texts are checked last.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/path_events.h"

namespace vellix::app {
namespace {

using Action = CommandLine::Action;

// The action keeps its default, so that default has to be what parsing gives for plain paths and
// for no arguments at all.
CommandLine open(std::vector<std::string> paths) {
  CommandLine line;
  line.paths = std::move(paths);
  return line;
}

// The paths stay empty, even for "a" followed by "-h": a path read before the deciding option is
// not expected in the result.
CommandLine only(Action action, std::string problem = {}) {
  CommandLine line;
  line.action = action;
  line.problem = std::move(problem);
  return line;
}

// The working folder is passed in as text, so no case has to change the folder of the test
// process.
struct Case {
  const char* name;
  std::vector<std::string_view> args;
  std::string_view cwd;
  CommandLine expected;
};

TEST(CommandLine, ParsesArgumentsInOrder) {
  // The first deciding option wins: "--version" before "--bogus" gives the version, "--bogus"
  // before "--help" a usage error. From /w/sub, "../x" becomes /w/x, and "/../.." cannot climb
  // above "/".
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
      {"first decides", {"--bogus", "--help"}, "/w", only(Action::UsageError, "unknown option '--bogus'")},
      {"unknown short option", {"-x"}, "/w", only(Action::UsageError, "unknown option '-x'")},
      {"option with value is unknown", {"--help=1"}, "/w", only(Action::UsageError, "unknown option '--help=1'")},
      {"empty path", {""}, "/w", only(Action::UsageError, "empty path")},
      {"relative without working folder",
       {"a"},
       "",
       only(Action::UsageError, "the working folder is unknown, give 'a' as an absolute path")},
      {"absolute without working folder", {"/a"}, "", open({"/a"})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_command_line(c.args, c.cwd), c.expected) << c.name;
  }
}

// A folder with a link into a deeper folder and a decoy file where a textual ".." would land:
//   root/real/sub/   root/real/f.txt   root/f.txt (decoy)   root/link -> real/sub   root/file-link -> real/f.txt
class KernelPaths : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/vellix-paths-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
    // buffer.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The temporary folder may itself be reached through a link. Expected paths are built from its
    // resolved name, since parsing resolves links in the folder part.
    char* real = ::realpath(pattern.c_str(), nullptr);
    root = real;
    ::free(real);
    std::filesystem::create_directories(root + "/real/sub");
    std::ofstream(root + "/real/f.txt") << "beside the target";
    std::ofstream(root + "/f.txt") << "decoy";
    // Link targets are relative to the folder holding the link, so "real/sub" means the one under
    // root.
    std::filesystem::create_directory_symlink("real/sub", root + "/link");
    std::filesystem::create_symlink("real/f.txt", root + "/file-link");
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::string root;
};

TEST_F(KernelPaths, ALinkFollowedByDotsResolvesAsTheKernelDoes) {
  // "link/../f.txt" goes to real/sub, up to real, and so to real/f.txt; cleaned as text it would
  // be the decoy root/f.txt. A link in last place is kept, even with a trailing slash, but
  // "link/." and "link/.." follow it.
  const struct {
    const char* name;
    std::string arg;
    std::string expected;
  } cases[] = {
      {"relative through link", "link/../f.txt", root + "/real/f.txt"},
      {"absolute through link", root + "/link/../f.txt", root + "/real/f.txt"},
      {"link then dot dot is a folder", "link/..", root + "/real"},
      {"link then dot", "link/.", root + "/real/sub"},
      {"repeated slashes through link", "link//..//f.txt", root + "/real/f.txt"},
      {"a link as the last name stays", "file-link", root + "/file-link"},
      {"a folder link with a trailing slash stays", "link/", root + "/link"},
      {"plain name", "f.txt", root + "/f.txt"},
      {"a file not yet there, in a real folder", "link/new.txt", root + "/real/sub/new.txt"},
      {"missing folder falls back to text", "missing/../f.txt", root + "/f.txt"},
      {"root", "/", "/"},
      {"above the root", "/../..", "/"},
  };
  for (const auto& c : cases) {
    // The span needs the address of a string_view, hence this named one-element argument list.
    const std::string_view arg = c.arg;
    EXPECT_EQ(parse_command_line(std::span(&arg, 1), root), open({c.expected})) << c.name;
    // The file named is the one the kernel opens for the same text.
    if (c.expected.ends_with("/f.txt") && !c.arg.starts_with("missing")) {
      // Compares file identity, not spelling, so the decoy would be caught. Relative arguments get
      // root in front because the process itself runs elsewhere. The "missing" case is left out:
      // the kernel cannot walk through a folder that does not exist.
      EXPECT_TRUE(std::filesystem::equivalent(c.expected, c.arg.starts_with('/') ? c.arg : root + "/" + c.arg))
          << c.name;
    }
  }
}

TEST_F(KernelPaths, DroppedPathsAreResolvedTheSameWay) {
  const OpenPathsPayload payload = open_paths_payload({root + "/link/../f.txt", root + "/file-link"});
  // Order is kept and the final link stays unresolved. Root is inserted unescaped, so its path
  // must hold no character that JSON escapes.
  EXPECT_EQ(payload.json, "[\"" + root + "/real/f.txt\",\"" + root + "/file-link\"]");
  EXPECT_TRUE(payload.skipped.empty());
}

TEST(CommandLine, UsageIsOneLine) {
  EXPECT_EQ(usage_line("vellix-editor").find('\n'), std::string::npos);
  // Help has to begin with the very same usage line, which keeps the two texts from drifting
  // apart.
  EXPECT_TRUE(help_text("vellix-editor", "Vellix Editor", "0.1.1").starts_with(usage_line("vellix-editor")));
}

}  // namespace
}  // namespace vellix::app
