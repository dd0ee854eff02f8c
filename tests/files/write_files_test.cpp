/*
 * Exercises write_file, create_text_file and create_directory on a real file system and compares
 * the outcome with exact error texts, bytes, mode bits and file types read back from disk. Tests
 * build their files, links and pipes in a Scratch folder, make the call, then look at both the
 * returned status and what is left in the folder. leftovers is the shared check that a save leaves
 * no temporary file behind, whether it succeeded or failed. Where mode bits of new files matter,
 * ScopedUmask sets the mask first. The error numbers in the expected texts are those of Linux.
 */
#include "files/write_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "files/scratch.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

// Both texts are compared in full. This one carries no system error number, unlike kNotFound, so
// the creating functions must word a taken path themselves.
const std::string kExists = "A file or folder already exists at this path.";
const std::string kNotFound = "No such file or directory (os error 2)";

// Names in a folder that an interrupted or failed save could leave behind.
std::vector<std::string> leftovers(const std::string& folder) {
  // The prefix must match the one write_file gives its temporary files; otherwise the checks for
  // an empty result would pass without testing anything.
  std::vector<std::string> found;
  for (const auto& name : Scratch::listing_order(folder)) {
    if (name.starts_with(".vellix-save-")) found.push_back(name);
  }
  return found;
}

// The umask belongs to the whole process, so a changed one would leak into later tests. umask()
// returns the previous mask while setting the new one, and the destructor puts it back even when
// an ASSERT leaves the test early.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(WriteFile, WritesExactlyTheNewBytes) {
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"shorter than the old text", "new"},
      {"windows line endings", "a\r\nb\r\n"},
      {"non-ASCII as UTF-8", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
      {"no final newline added", "last line"},
  };
  Scratch scratch;
  for (const auto& [title, content] : cases) {
    // Each round starts again from 31 old bytes. A write that did not cut the file would leave
    // "new" followed by the last 28 of them.
    const std::string path = scratch.file("doc.txt", "an old and much longer content\n");
    ASSERT_TRUE(write_file(path, content).ok()) << title;
    EXPECT_EQ(Scratch::read(path), content) << title;
    // The same content also goes to a path where nothing exists yet, so creating and replacing are
    // both covered.
    const std::string created = scratch.path(std::string("new-") + title);
    ASSERT_TRUE(write_file(created, content).ok()) << title;
    EXPECT_EQ(Scratch::read(created), content) << title;
  }
  EXPECT_EQ(leftovers(scratch.root()), std::vector<std::string>{});
}

TEST(WriteFile, FailuresReportTheSystemTextAndChangeNothing) {
  Scratch scratch;
  scratch.dir("folder");
  // A missing parent is an error and is not created on the way.
  EXPECT_EQ(write_file(scratch.path("missing/doc.txt"), "x").error(), kNotFound);
  EXPECT_FALSE(Scratch::exists(scratch.path("missing")));
  EXPECT_EQ(write_file(scratch.path("folder"), "x").error(), "Is a directory (os error 21)");
  EXPECT_EQ(write_file(scratch.path("folder") + "/", "x").error(), "Is a directory (os error 21)");
  // A trailing slash names a folder even if nothing is there, so no file called "new" may appear.
  // In the next case the missing parent is reported instead.
  EXPECT_EQ(write_file(scratch.path("new") + "/", "x").error(), "Is a directory (os error 21)");
  EXPECT_EQ(write_file(scratch.path("missing/new") + "/", "x").error(), kNotFound);
  EXPECT_EQ(write_file("", "x").error(), kNotFound);
  EXPECT_EQ(leftovers(scratch.root()), std::vector<std::string>{});
  EXPECT_EQ(leftovers(scratch.path("folder")), std::vector<std::string>{});
}

TEST(WriteFile, KeepsPermissionBitsAndGivesNewFilesTheUmaskDefault) {
  Scratch scratch;
  // With mask 022 a new file gets 0666 & ~022 = 0644. The existing files use 0640 and 0755, so a
  // replacement that kept the default mode would be noticed.
  ScopedUmask mask(022);
  const std::string existing = scratch.file("private.txt", "old");
  ::chmod(existing.c_str(), 0640);
  ASSERT_TRUE(write_file(existing, "new").ok());
  EXPECT_EQ(Scratch::mode(existing) & 07777, 0640u);

  const std::string script = scratch.file("run.sh", "old");
  ::chmod(script.c_str(), 0755);
  ASSERT_TRUE(write_file(script, "#!/bin/sh\n").ok());
  EXPECT_EQ(Scratch::mode(script) & 07777, 0755u);

  const std::string created = scratch.path("created.txt");
  ASSERT_TRUE(write_file(created, "x").ok());
  EXPECT_EQ(Scratch::mode(created) & 07777, 0644u);
}

TEST(WriteFile, WritesThroughLinksAndKeepsThem) {
  Scratch scratch;
  const std::string target = scratch.file("real/doc.txt", "old");
  const std::string direct = scratch.link("direct", target);
  // The link text is resolved from the link's own folder: sub/chained leads to direct, which leads
  // to real/doc.txt.
  const std::string chained = scratch.link("sub/chained", "../direct");  // relative, through another link
  // The folder real exists but created.txt does not, so saving here has to create the link's
  // target and not replace the link.
  const std::string dangling = scratch.link("dangling", "real/created.txt");

  ASSERT_TRUE(write_file(direct, "one").ok());
  EXPECT_EQ(Scratch::read(target), "one");
  ASSERT_TRUE(write_file(chained, "two").ok());
  EXPECT_EQ(Scratch::read(target), "two");
  // Renaming a temporary file onto the link itself would turn it into a regular file, which this
  // catches.
  for (const auto& link : {direct, chained}) EXPECT_TRUE(S_ISLNK(Scratch::mode(link))) << link;

  ASSERT_TRUE(write_file(dangling, "three").ok());
  EXPECT_TRUE(S_ISLNK(Scratch::mode(dangling)));
  EXPECT_EQ(Scratch::read(scratch.path("real/created.txt")), "three");
  EXPECT_EQ(leftovers(scratch.root()), std::vector<std::string>{});
  // The target's folder is checked as well as the links' folder, since a temporary file could be
  // placed in either.
  EXPECT_EQ(leftovers(scratch.path("real")), std::vector<std::string>{});

  scratch.link("loop_a", "loop_b");
  scratch.link("loop_b", "loop_a");
  EXPECT_EQ(write_file(scratch.path("loop_a"), "x").error(), "Too many levels of symbolic links (os error 40)");
}

TEST(WriteFile, RespectsPermissionsLikeOpeningForWriting) {
  Scratch scratch;
  // Replacing a file by rename needs write permission on the folder alone, so in this open folder
  // such a save would succeed unless the file's own bits are checked too.
  const std::string read_only = scratch.file("w/read-only.txt", "keep");
  ::chmod(read_only.c_str(), 0444);
  ::chmod(scratch.path("w").c_str(), 0777);
  // The reverse case: the file may be written but its folder takes no new entries, and the save is
  // expected to fail.
  const std::string locked_folder = scratch.file("locked/doc.txt", "keep");
  ::chmod(locked_folder.c_str(), 0666);
  ::chmod(scratch.path("locked").c_str(), 0555);
  // Mode bits do not stop root, hence the detour through as_unprivileged. Both errors come back
  // joined in one string.
  const std::string answer = vellix::testing::as_unprivileged(
      [&] { return write_file(read_only, "changed").error() + " | " + write_file(locked_folder, "changed").error(); });
  EXPECT_EQ(answer, "Permission denied (os error 13) | Permission denied (os error 13)");
  EXPECT_EQ(Scratch::read(read_only), "keep");
  EXPECT_EQ(Scratch::read(locked_folder), "keep");
  EXPECT_EQ(leftovers(scratch.path("w")), std::vector<std::string>{});
}

// A pipe with a reader took the first 64 KiB of a text and then failed, so the reader had a cut
// text; one without a reader, or a device, is no document either. Each is refused before
// anything is written, and stays what it was.
TEST(WriteFile, SpecialFilesAreRefusedBeforeAnythingIsWritten) {
  const std::string kRefused = "Operation not supported (os error 95)";
  Scratch scratch;
  const std::string idle = scratch.fifo("idle");
  const std::string read_pipe = scratch.fifo("read");
  // O_NONBLOCK lets the read end open without waiting for a writer. With this reader present,
  // opening the pipe for writing would succeed, so the refusal has to come from the file type.
  const int reader = ::open(read_pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string link = scratch.link("link-to-pipe", read_pipe);
  const std::string text(300 * 1000, 'x');
  const struct {
    std::string path;
    mode_t kind;
  } cases[] = {
      {idle, S_IFIFO},
      {read_pipe, S_IFIFO},
      {link, S_IFLNK},
      {"/dev/null", S_IFCHR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Status wrote = write_file(c.path, text);
    ASSERT_FALSE(wrote.ok());
    EXPECT_EQ(wrote.error(), kRefused);
    EXPECT_EQ(Scratch::mode(c.path) & S_IFMT, c.kind);
  }
  char buffer[16];
  // Zero means end of file: no bytes are waiting and no writer is open. A writer still open would
  // give -1 here, and delivered text a positive count.
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 0) << "the reader got part of the text";  // no writer left
  ::close(reader);
  EXPECT_EQ(leftovers(scratch.root()), std::vector<std::string>{});
}

TEST(WriteFile, KilledMidwayLeavesTheOldContentWhole) {
  Scratch scratch;
  const std::string path = scratch.file("big.txt", "the old content\n");
  // The child shares the scratch folder with the parent. It ends with _exit, which skips
  // destructors and exit handlers, so test cleanup does not run twice.
  const pid_t child = ::fork();
  if (child == 0) {
    // Large enough that the write is still going when the parent kills it.
    const Status status = write_file(path, std::string(1u << 30, 'n'));
    ::_exit(status.ok() ? 0 : 1);
  }
  // Wait until the new text is partly on disk, then kill the writer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool partly_written = false;
  while (!partly_written && std::chrono::steady_clock::now() < deadline) {
    std::vector<std::string> candidates = leftovers(scratch.root());
    candidates.push_back("big.txt");  // where a write in place would show
    for (const auto& name : candidates) {
      struct stat info {};
      // The old content is 16 bytes, so a size above 8 MiB can only come from the new text. A name
      // that vanishes between listing and stat is passed over until the next round.
      if (::stat(scratch.path(name).c_str(), &info) == 0 && info.st_size > (8 << 20)) partly_written = true;
    }
    if (!partly_written) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Checked after the kill and waitpid, so that a failure here leaves no child process behind.
  ASSERT_TRUE(partly_written);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the write finished before it could be interrupted";
  EXPECT_EQ(Scratch::read(path), "the old content\n");
}

TEST(CreateTextFile, CreatesAnEmptyFileOnlyWhereNothingIs) {
  Scratch scratch;
  // 0666 & ~027 = 0640, which differs from the result under the common mask 022.
  ScopedUmask mask(027);
  const std::string path = scratch.path("new.txt");
  ASSERT_TRUE(create_text_file(path).ok());
  EXPECT_EQ(Scratch::read(path), "");
  EXPECT_EQ(Scratch::mode(path) & 07777, 0640u);

  const std::string file = scratch.file("file.txt", "keep me");
  const std::string folder = scratch.dir("folder");
  const std::string dangling_target = scratch.path("never-created.txt");
  const std::pair<const char*, std::string> taken[] = {
      {"file", file},
      {"folder", folder},
      {"link to a file", scratch.link("to_file", file)},
      {"link to a folder", scratch.link("to_folder", folder)},
      // Invisible to the existence test, but the exclusive creation refuses it all the same.
      {"dangling link", scratch.link("dangling", dangling_target)},
  };
  for (const auto& [title, taken_path] : taken) EXPECT_EQ(create_text_file(taken_path).error(), kExists) << title;
  EXPECT_EQ(Scratch::read(file), "keep me");
  // Refusing the dangling link must also mean that its target was not created through it.
  EXPECT_FALSE(Scratch::exists(dangling_target));

  EXPECT_EQ(create_text_file(scratch.path("missing/new.txt")).error(), kNotFound);
}

TEST(CreateDirectory, CreatesOneFolderOnlyWhereNothingIs) {
  Scratch scratch;
  ScopedUmask mask(022);
  const std::string path = scratch.path("made");
  ASSERT_TRUE(create_directory(path).ok());
  EXPECT_TRUE(S_ISDIR(Scratch::mode(path)));
  // Folders start from 0777, so mask 022 gives 0755.
  EXPECT_EQ(Scratch::mode(path) & 07777, 0755u);

  const std::string file = scratch.file("file.txt", "x");
  // The folder made above is itself one of the taken paths: a second creation is an error, not a
  // silent success.
  for (const auto& taken : {file, path, scratch.link("dangling", "nowhere")}) {
    EXPECT_EQ(create_directory(taken).error(), kExists) << taken;
  }
  EXPECT_EQ(create_directory(scratch.path("a/b")).error(), kNotFound);
  EXPECT_FALSE(Scratch::exists(scratch.path("a")));
}

}  // namespace
}  // namespace vellix::files
