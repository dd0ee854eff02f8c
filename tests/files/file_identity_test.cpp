/*
 * Tests saving a text file only if it is still the one that was read. file_identity turns a path
 * into a token, save_text_file takes the token the caller last saw and refuses when the file no
 * longer matches it, and a successful save returns the token for the next one. An empty token
 * stands for no file at all. write_file_checked, which takes a check to run before the
 * replacement, is tested on its own. Every test works in its own scratch folder.
 */
#include "files/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "files/scratch.h"
#include "files/write_files.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

const std::string kChanged = "The file has changed on disk.";

// A failure also yields an empty string, which is the token of a missing file; the EXPECT is what
// tells the two apart.
std::string identity_of(const std::string& path) {
  auto token = file_identity(path);
  EXPECT_TRUE(token.ok()) << token.error();
  return token.ok() ? token.value() : std::string();
}

// Sets access and modification time alike. It returns void because ASSERT_EQ needs that, and a
// failed assertion leaves only this helper, not the calling test.
void set_mtime(const std::string& path, time_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Temporary files of a save are expected to have names starting with a dot, so after any save,
// refused or not, this list should be empty.
std::vector<std::string> hidden_leftovers(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& name : Scratch::listing_order(folder)) {
    if (name.starts_with('.')) found.push_back(name);
  }
  return found;
}

// What another program does to the document between the tab's read and its save.
struct OutsideChange {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::function<void(const Scratch&, const std::string& path)> change;
  bool conflict;
};

class SaveAfterOutsideChange : public ::testing::TestWithParam<OutsideChange> {};

TEST_P(SaveAfterOutsideChange, SavesOnlyWhenNothingChanged) {
  Scratch scratch;
  const std::string path = scratch.file("doc.txt", "original");
  set_mtime(path, 1700000000, 500);
  const std::string seen = identity_of(path);
  GetParam().change(scratch, path);
  // Read after the outside change, so a refused save is compared with what the other program left,
  // not with the original text.
  const std::string before = Scratch::read(path);

  auto saved = save_text_file(path, "mine", seen);
  if (GetParam().conflict) {
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), kChanged);
    EXPECT_EQ(Scratch::read(path), before);
  } else {
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(Scratch::read(path), "mine");
    // The returned token has to match the file as it now stands, or the tab's next save would be
    // refused over its own change.
    EXPECT_EQ(saved.value(), identity_of(path));
  }
  EXPECT_TRUE(hidden_leftovers(scratch.root()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveAfterOutsideChange,
    ::testing::Values(
        OutsideChange{"Nothing", [](const Scratch&, const std::string&) {}, false},
        OutsideChange{"OnlyRead", [](const Scratch&, const std::string& path) { (void)Scratch::read(path); }, false},
        // Same size, written in place: only the modification time tells, down to the nanosecond.
        OutsideChange{"SameSizeOneNanosecondLater",
                      [](const Scratch&, const std::string& path) {
                        // Mode r+ overwrites without truncating or replacing the file. Both texts
                        // have 8 bytes, so the size stays the same while the nanoseconds go from
                        // 500 to 501.
                        std::FILE* file = std::fopen(path.c_str(), "r+");
                        std::fputs("ORIGINAL", file);
                        std::fclose(file);
                        set_mtime(path, 1700000000, 501);
                      },
                      true},
        OutsideChange{"Appended",
                      [](const Scratch&, const std::string& path) {
                        std::FILE* file = std::fopen(path.c_str(), "a");
                        std::fputs("+", file);
                        std::fclose(file);
                        // Puts the old modification time back, leaving the size, 9 bytes instead
                        // of 8, to give the change away.
                        set_mtime(path, 1700000000, 500);
                      },
                      true},
        // A formatter or a checkout that writes a new file and renames it over the old one.
        OutsideChange{"ReplacedByRename",
                      [](const Scratch& scratch, const std::string& path) {
                        // Text, size and modification time all equal the original's, so a
                        // comparison of those alone would miss that the path now names a different
                        // file.
                        const std::string other = scratch.file("other", "original");
                        set_mtime(other, 1700000000, 500);
                        std::rename(other.c_str(), path.c_str());
                      },
                      true},
        OutsideChange{"Deleted", [](const Scratch&, const std::string& path) { std::remove(path.c_str()); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Having no file is a valid answer and not an error; a save relies on this to mean that it expects
// nothing there.
TEST(FileIdentity, MissingFileHasTheEmptyIdentity) {
  Scratch scratch;
  EXPECT_EQ(identity_of(scratch.path("gone.txt")), "");
  scratch.file("plain", "x");
  EXPECT_EQ(identity_of(scratch.path("plain/below")), "");  // a file where a folder was expected
}

// A link and its target give the same token, so opening a document through either one makes no
// difference to the check.
TEST(FileIdentity, FollowsLinksToTheFileSaved) {
  Scratch scratch;
  const std::string target = scratch.file("target.txt", "x");
  const std::string link = scratch.link("link.txt", target);
  EXPECT_EQ(identity_of(link), identity_of(target));
}

// With an empty token the first save creates the file. The same call repeated is refused, because
// the file now exists, even though this test wrote it itself.
TEST(SaveTextFile, EmptyExpectationCreatesOnlyWhereNothingIs) {
  Scratch scratch;
  const std::string path = scratch.path("deleted.txt");
  auto created = save_text_file(path, "back again", "");
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(Scratch::read(path), "back again");

  // Someone else recreated it meanwhile: not overwritten.
  auto again = save_text_file(path, "mine", "");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), kChanged);
  EXPECT_EQ(Scratch::read(path), "back again");
}

TEST(SaveTextFile, ChainedSavesEachExpectTheLastAnswer) {
  Scratch scratch;
  const std::string path = scratch.file("doc.txt", "one");
  auto first = save_text_file(path, "two", identity_of(path));
  ASSERT_TRUE(first.ok()) << first.error();
  // Uses the token returned by the first save without asking for the identity again, as the one
  // taken before that save is now out of date.
  auto second = save_text_file(path, "three", first.value());
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(Scratch::read(path), "three");
}

TEST(SaveTextFile, OtherErrorsAreTheSystemsText) {
  Scratch scratch;
  scratch.dir("folder");
  // The folder's own current token is passed, so there is no conflict to report and the system's
  // message comes through instead.
  auto saved = save_text_file(scratch.path("folder"), "x", identity_of(scratch.path("folder")));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
}

// A change that lands while the new text is being written is caught by the second check.
TEST(WriteFileChecked, RefusalJustBeforeReplacingLeavesTargetAndNoTemporary) {
  Scratch scratch;
  const std::string path = scratch.file("doc.txt", "theirs");
  // This check always refuses, standing in for a file found changed at the last moment. Its error
  // must come back unaltered, with the target untouched and the temporary file removed.
  auto written = write_file_checked(path, "mine", [] { return Status(fail(std::string(kChanged))); });
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), kChanged);
  EXPECT_EQ(Scratch::read(path), "theirs");
  EXPECT_TRUE(hidden_leftovers(scratch.root()).empty());
}

}  // namespace
}  // namespace vellix::files
