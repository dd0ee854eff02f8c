/*
 * Checks rename_path, its claiming fallback and delete_path on real files, folders, links and
 * pipes. Two rules run through the tests: a rename refuses a destination whose name is already
 * taken, even by a dangling link, and a delete does not reach through a link to what lies behind
 * it. After refusals the tests look at the tree again, since an error message alone would not show
 * that nothing was lost. Scratch::exists and Scratch::mode use lstat and so see a link itself,
 * while Scratch::read follows it.
 */
#include "files/rename_delete.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "files/scratch.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

const std::string kExists = "A file or folder already exists at the destination path.";
const std::string kNotFound = "No such file or directory (os error 2)";

TEST(RenamePath, MovesFilesFoldersAndLinksThemselves) {
  Scratch scratch;
  const std::string file = scratch.file("notes.txt", "text");
  ASSERT_TRUE(rename_path(file, scratch.path("renamed.txt")).ok());
  EXPECT_FALSE(Scratch::exists(file));
  EXPECT_EQ(Scratch::read(scratch.path("renamed.txt")), "text");

  scratch.file("folder/sub/deep.txt", "deep");
  scratch.dir("elsewhere");
  ASSERT_TRUE(rename_path(scratch.path("folder"), scratch.path("elsewhere/moved")).ok());
  EXPECT_FALSE(Scratch::exists(scratch.path("folder")));
  EXPECT_EQ(Scratch::read(scratch.path("elsewhere/moved/sub/deep.txt")), "deep");

  const std::string link = scratch.link("link", "renamed.txt");
  ASSERT_TRUE(rename_path(link, scratch.path("moved-link")).ok());
  // Had the rename followed the link, renamed.txt would have moved instead, and this would see a
  // regular file.
  EXPECT_TRUE(S_ISLNK(Scratch::mode(scratch.path("moved-link"))));
  EXPECT_EQ(Scratch::read(scratch.path("renamed.txt")), "text");

  // Only the letter case changes: a case-sensitive volume treats it as a free name.
  ASSERT_TRUE(rename_path(scratch.path("renamed.txt"), scratch.path("Renamed.txt")).ok());
  EXPECT_EQ(Scratch::read(scratch.path("Renamed.txt")), "text");
}

TEST(RenamePath, NeverReplacesWhatIsAtTheDestination) {
  Scratch scratch;
  const std::string source = scratch.file("source.txt", "source");
  const std::string file = scratch.file("file.txt", "keep");
  const std::string folder = scratch.dir("folder");
  const std::string empty_folder = scratch.dir("empty");
  // The two links are created while the table is built, so they exist before the first rename. The
  // loop uses the same source for each row, so a refusal must leave it in place.
  const std::pair<const char*, std::string> taken[] = {
      {"file", file},
      {"folder", folder},
      {"empty folder", empty_folder},
      {"link to a file", scratch.link("to_file", file)},
      // Not seen by an existence test that follows links; the rename itself must refuse it.
      {"dangling link", scratch.link("dangling", "nowhere")},
      {"itself", source},
  };
  for (const auto& [title, destination] : taken) {
    EXPECT_EQ(rename_path(source, destination).error(), kExists) << title;
    EXPECT_EQ(Scratch::read(source), "source") << title;
  }
  EXPECT_EQ(Scratch::read(file), "keep");
  EXPECT_TRUE(S_ISLNK(Scratch::mode(scratch.path("dangling"))));
  // A folder onto an empty folder, which a plain rename would replace.
  scratch.dir("full/inside");
  EXPECT_EQ(rename_path(scratch.path("full"), empty_folder).error(), kExists);
  EXPECT_TRUE(Scratch::exists(scratch.path("full/inside")));
}

TEST(RenamePath, MissingSourceOrDestinationFolder) {
  Scratch scratch;
  const std::string file = scratch.file("file.txt", "x");
  EXPECT_EQ(rename_path(scratch.path("missing"), scratch.path("new")).error(), kNotFound);
  EXPECT_EQ(rename_path(file, scratch.path("no-folder/new.txt")).error(), kNotFound);
  EXPECT_TRUE(Scratch::exists(file));
}

// Calls the fallback directly, so that it is tested whichever way rename_path takes on this
// system. It returns a bare errno value, 0 for success, so refusals compare with EEXIST and not
// with the kExists message.
TEST(RenamePath, ClaimingFallbackIsAlsoNoReplace) {
  Scratch scratch;
  const std::string file = scratch.file("file.txt", "file");
  const std::string folder = scratch.file("folder/inside.txt", "inside");
  const std::string link = scratch.link("link", "file.txt");
  EXPECT_EQ(detail::rename_without_replacing_by_claim(file, scratch.path("file2.txt")), 0);
  EXPECT_EQ(Scratch::read(scratch.path("file2.txt")), "file");
  EXPECT_FALSE(Scratch::exists(file));
  EXPECT_EQ(detail::rename_without_replacing_by_claim(scratch.path("folder"), scratch.path("folder2")), 0);
  EXPECT_EQ(Scratch::read(scratch.path("folder2/inside.txt")), "inside");
  EXPECT_EQ(detail::rename_without_replacing_by_claim(link, scratch.path("link2")), 0);
  EXPECT_TRUE(S_ISLNK(Scratch::mode(scratch.path("link2"))));

  const std::string dangling = scratch.link("dangling", "nowhere");
  const std::string empty = scratch.dir("empty");
  // A dangling link leads nowhere but still takes the name, for a file and for a folder alike; an
  // empty folder is the case that rename(2) would replace.
  EXPECT_EQ(detail::rename_without_replacing_by_claim(scratch.path("file2.txt"), dangling), EEXIST);
  EXPECT_EQ(detail::rename_without_replacing_by_claim(scratch.path("folder2"), empty), EEXIST);
  EXPECT_EQ(detail::rename_without_replacing_by_claim(scratch.path("folder2"), dangling), EEXIST);
  EXPECT_EQ(Scratch::read(scratch.path("file2.txt")), "file");
  EXPECT_TRUE(Scratch::exists(scratch.path("folder2/inside.txt")));
  // A folder cannot move into itself; the placeholder does not stay behind.
  EXPECT_EQ(detail::rename_without_replacing_by_claim(scratch.path("folder2"), scratch.path("folder2/self")), EINVAL);
  EXPECT_FALSE(Scratch::exists(scratch.path("folder2/self")));
}

TEST(DeletePath, RemovesFilesAndWholeTrees) {
  Scratch scratch;
  const std::string file = scratch.file("file.txt", "x");
  ASSERT_TRUE(delete_path(file).ok());
  EXPECT_FALSE(Scratch::exists(file));

  scratch.file("tree/a/b/c.txt", "x");
  scratch.file("tree/a/d.txt", "x");
  scratch.dir("tree/empty");
  // Opening a pipe for reading can wait for a writer, so the delete has to remove this entry
  // without doing that.
  scratch.fifo("tree/a/pipe");
  ASSERT_TRUE(delete_path(scratch.path("tree")).ok());
  EXPECT_FALSE(Scratch::exists(scratch.path("tree")));
}

TEST(DeletePath, NeverFollowsLinks) {
  Scratch scratch;
  scratch.file("outside/precious.txt", "keep");
  scratch.file("tree/own.txt", "x");
  scratch.link("tree/to_outside", scratch.path("outside"));
  scratch.link("tree/to_file", scratch.path("outside/precious.txt"));
  ASSERT_TRUE(delete_path(scratch.path("tree")).ok());
  EXPECT_FALSE(Scratch::exists(scratch.path("tree")));
  EXPECT_EQ(Scratch::read(scratch.path("outside/precious.txt")), "keep");

  // With a trailing slash the system resolves the link to its folder, yet the link must go and the
  // folder's content stay. The second round can create the link again only because the first
  // removed it: Scratch::link throws if the name is taken.
  for (const std::string suffix : {"", "/"}) {
    const std::string link = scratch.link("folder_link", scratch.path("outside"));
    ASSERT_TRUE(delete_path(link + suffix).ok()) << suffix;
    EXPECT_FALSE(Scratch::exists(link));
    EXPECT_EQ(Scratch::read(scratch.path("outside/precious.txt")), "keep");
  }
  const std::string file_link = scratch.link("file_link", scratch.path("outside/precious.txt"));
  ASSERT_TRUE(delete_path(file_link).ok());
  EXPECT_FALSE(Scratch::exists(file_link));
  EXPECT_EQ(Scratch::read(scratch.path("outside/precious.txt")), "keep");
}

TEST(DeletePath, FailsWithoutRemovingAnything) {
  Scratch scratch;
  EXPECT_EQ(delete_path(scratch.path("missing")).error(), kNotFound);
  const std::string dangling = scratch.link("dangling", "nowhere");
  // A dangling link is reported as missing and left in place, whereas rename_path counts the same
  // kind of link as a taken destination.
  EXPECT_EQ(delete_path(dangling).error(), kNotFound);
  EXPECT_TRUE(Scratch::exists(dangling));

  scratch.file("tree/inside.txt", "x");
  // tree/.. is the scratch folder itself, so acting on the resolved path would delete more than
  // tree; tree/. is refused in the same way.
  for (const char* step : {"/.", "/.."}) {
    EXPECT_EQ(delete_path(scratch.path("tree") + step).error(), "Invalid argument (os error 22)") << step;
  }
  EXPECT_TRUE(Scratch::exists(scratch.path("tree/inside.txt")));
}

TEST(DeletePath, StopsAtTheFirstEntryThatCannotBeRemoved) {
  Scratch scratch;
  // Removing a file takes write permission on the folder holding it. tree is opened to everyone
  // and locked loses its write bits, so inside.txt is the entry that cannot go.
  scratch.file("tree/locked/inside.txt", "x");
  ::chmod(scratch.path("tree").c_str(), 0777);
  ::chmod(scratch.path("tree/locked").c_str(), 0555);
  // Root would pass the permission check. Under root the body runs in a forked child, so its
  // outcome comes back only as the returned string, while its changes on disk are visible to the
  // checks below.
  const std::string answer = vellix::testing::as_unprivileged([&] {
    const Status status = delete_path(scratch.path("tree"));
    return status.ok() ? std::string("deleted") : status.error();
  });
  EXPECT_EQ(answer, "Permission denied (os error 13)");
  EXPECT_TRUE(Scratch::exists(scratch.path("tree/locked/inside.txt")));
}

}  // namespace
}  // namespace vellix::files
