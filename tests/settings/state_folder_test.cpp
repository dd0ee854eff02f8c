#include "settings/state_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "settings/scratch_env.h"

namespace vellix::settings {
namespace {

using test::mode_of;
using test::names_in;
using test::read_file;
using test::write_file;

// Every regular file below `root`, by its path under it, with its bytes.
std::map<std::string, std::string> files_below(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
    if (entry.is_regular_file()) out[std::filesystem::relative(entry.path(), root).string()] = read_file(entry.path());
  }
  return out;
}

// What an older version left in the configuration folder, and what a newer start may already
// have in the state folder; after the first start every byte is in one of the two places, the
// state folder's own files untouched, and the settings where they were.
TEST(StateFolder, FirstStartMovesTheOldStateOverAndReplacesNothing) {
  const struct {
    const char* name;
    std::map<std::string, std::string> old_files;  // under the configuration folder's own
    std::map<std::string, std::string> new_files;  // already under the state folder's own
    std::map<std::string, std::string> left_in_old;
    std::map<std::string, std::string> in_state;
  } cases[] = {
      {"a first start after the update",
       {{"settings.json", "S"},
        {"session.json", "tabs"},
        {"recovery/a-1", "text a"},
        {"recovery/b-1", "text b"},
        {"session-unreadable-17.json", "kept"}},
       {},
       {{"settings.json", "S"}},
       {{"session.json", "tabs"},
        {"recovery/a-1", "text a"},
        {"recovery/b-1", "text b"},
        {"session-unreadable-17.json", "kept"}}},
      {"a state folder already there: its files win, the old ones stay",
       {{"session.json", "old tabs"}, {"recovery/a-1", "old a"}, {"recovery/c-1", "old c"}},
       {{"session.json", "new tabs"}, {"recovery/a-1", "new a"}},
       {{"session.json", "old tabs"}, {"recovery/a-1", "old a"}},
       {{"session.json", "new tabs"}, {"recovery/a-1", "new a"}, {"recovery/c-1", "old c"}}},
      {"nothing old", {}, {}, {}, {}},
      {"only what is not state",
       {{"settings.json", "S"}, {"notes.txt", "n"}},
       {},
       {{"settings.json", "S"}, {"notes.txt", "n"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchEnv env;
    const std::string identifier = "com.kestrow.tessary";
    const std::string old_dir = env.config_dir(identifier);
    std::filesystem::create_directories(old_dir);
    for (const auto& [name, text] : c.old_files) write_file(old_dir + "/" + name, text);
    for (const auto& [name, text] : c.new_files) write_file(env.state_dir(identifier) + "/" + name, text);

    auto dir = state_dir(identifier);
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(dir.value(), env.state_dir(identifier));
    EXPECT_EQ(mode_of(dir.value()), 0700u);
    EXPECT_EQ(files_below(old_dir), c.left_in_old);
    EXPECT_EQ(files_below(dir.value()), c.in_state);
    // No temporary file of a move is left anywhere.
    for (const auto& [name, text] : files_below(env.root())) EXPECT_EQ(name.find(".moving"), std::string::npos) << name;
  }
}

// The journal folder keeps its private mode wherever it goes.
TEST(StateFolder, TheMovedJournalStaysPrivate) {
  test::ScratchEnv env;
  const std::string identifier = "com.kestrow.tessary";
  write_file(env.config_dir(identifier) + "/recovery/a-1", "text");
  ::chmod((env.config_dir(identifier) + "/recovery").c_str(), 0700);
  ::chmod((env.config_dir(identifier) + "/recovery/a-1").c_str(), 0600);
  auto dir = state_dir(identifier);
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(mode_of(dir.value() + "/recovery"), 0700u);
  EXPECT_EQ(mode_of(dir.value() + "/recovery/a-1"), 0600u);
}

// A different device than the scratch folder's, where a rename cannot go: /dev/shm on Linux.
std::string other_file_system(const std::string& scratch) {
  struct stat here {
  }, there{};
  if (::stat(scratch.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev) return {};
  std::string pattern = "/dev/shm/vellix-move-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Across file systems each file is copied whole, then the old one removed; a name taken at the
// new place keeps the old file where it was.
TEST(StateFolder, MovesAcrossFileSystemsFileByFile) {
  test::ScratchEnv env;
  const std::string other = other_file_system(env.root());
  if (other.empty()) GTEST_SKIP() << "no second file system to move across";
  const std::string big(3 * 65536 + 17, 'x');  // more than one buffer's worth
  write_file(env.root() + "/old/recovery/a-1", big);
  write_file(env.root() + "/old/recovery/b-1", "old b");
  write_file(other + "/new/recovery/b-1", "new b");

  const Status moved = move_without_replacing(env.root() + "/old/recovery", other + "/new/recovery");
  EXPECT_FALSE(moved.ok());  // b-1 could not move
  EXPECT_EQ(files_below(other + "/new"),
            (std::map<std::string, std::string>{{"recovery/a-1", big}, {"recovery/b-1", "new b"}}));
  EXPECT_EQ(files_below(env.root() + "/old"), (std::map<std::string, std::string>{{"recovery/b-1", "old b"}}));
  EXPECT_EQ(names_in(other + "/new/recovery"), (std::vector<std::string>{"a-1", "b-1"}));
  std::filesystem::remove_all(other);
}

TEST(StateFolder, NothingToMoveIsSuccess) {
  test::ScratchEnv env;
  EXPECT_TRUE(move_without_replacing(env.root() + "/absent", env.root() + "/there").ok());
  EXPECT_FALSE(std::filesystem::exists(env.root() + "/there"));
}

}  // namespace
}  // namespace vellix::settings
