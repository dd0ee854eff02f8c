/*
 * Exercises the print preview end to end: a document name is turned into a file name, the HTML is
 * written to the temporary folder, and an opener program is started on it. The fixture swaps in a
 * shell script for the real opener, found through PATH, while TMPDIR steers where the files land.
 * The two sides meet on disk: the script logs its arguments to "opened" and takes its exit status
 * from "status", and the tests read the log and the written HTML back.
 */
#include "files/print_preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include "files/scratch.h"

namespace vellix::files {
namespace {

using vellix::testing::ScopedEnv;
using vellix::testing::Scratch;

TEST(PrintPreview, SafeNames) {
  // Dashes are trimmed from the ends before the cut to 48 characters, and the last case pins that
  // order: the leading "-" goes first, then 47 x's and the "-" made from the space fill the limit.
  // Cutting first would leave 47 x's alone. A name with nothing left after trimming, such as three
  // replaced characters, becomes "untitled".
  const std::pair<std::string, std::string> cases[] = {
      {"notes.md", "notes.md"},
      {"My File (1).txt", "My-File--1-.txt"},
      {"../notes", "..-notes"},
      {"--plan--", "plan"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "untitled"},  // three non-ASCII characters
      {"", "untitled"},
      {"a_b-c.d", "a_b-c.d"},
      {"caf\xC3\xA9 au lait", "caf--au-lait"},  // one "-" per character, not per byte
      {std::string(60, 'x'), std::string(48, 'x')},
      {"-" + std::string(47, 'x') + " tail", std::string(47, 'x') + "-"},  // the 48th character is "-" and stays
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(safe_print_name(name), safe) << name;
  EXPECT_EQ(print_file_name("notes.md", 1765600000000), "vellix-print-notes.md-1765600000000.html");
}

class PrintPreviewRun : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = scratch_.dir("bin");
    tmp_ = scratch_.dir("tmp");
    // Stands in for xdg-open: records each argument on a line of its own, and exits with the
    // status written in "status" (0 when there is none).
    const std::string opener = scratch_.file(
        "bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + scratch_.path("opened") +
                            "'\nexit $(cat '" + scratch_.path("status") + "' 2>/dev/null || echo 0)\n");
    ::chmod(opener.c_str(), 0755);
  }

  // Rounds down to whole milliseconds: 1765600000 s and 123456789 ns give 1765600000123.
  static std::uint64_t now_millis() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  }

  Scratch scratch_;
  std::string bin_;
  std::string tmp_;
};

TEST_F(PrintPreviewRun, WritesTheFileAndOpensIt) {
  // The script's folder comes first so that it wins over an installed xdg-open; the system folders
  // stay because the script runs cat.
  ScopedEnv path("PATH", bin_ + ":/usr/bin:/bin");
  ScopedEnv tmpdir("TMPDIR", tmp_ + "/");  // a trailing "/" gives no double separator
  const std::string html = "<!doctype html><p>caf\xC3\xA9 &amp; \xE2\x82\xAC</p>\n";
  const std::uint64_t before = now_millis();
  auto result = open_print_preview("My notes.md", html);
  const std::uint64_t after = now_millis();
  ASSERT_TRUE(result.ok()) << result.error();

  const std::string& written = result.value();
  const std::string prefix = tmp_ + "/vellix-print-My-notes.md-";
  ASSERT_TRUE(written.starts_with(prefix)) << written;
  ASSERT_TRUE(written.ends_with(".html")) << written;
  // The 5 is the length of ".html"; the two assertions above guarantee that both ends are there to
  // cut off.
  const std::string stamp = written.substr(prefix.size(), written.size() - prefix.size() - 5);
  // Must stop the test here: stamp[0] and std::stoull below both need at least one character.
  ASSERT_FALSE(stamp.empty());
  EXPECT_NE(stamp[0], '0');
  const std::uint64_t millis = std::stoull(stamp);
  EXPECT_GE(millis, before);
  EXPECT_LE(millis, after);

  EXPECT_EQ(Scratch::read(written), html);
  // Read with no wait, so this also relies on the opener having finished before open_print_preview
  // returns.
  EXPECT_EQ(Scratch::read(scratch_.path("opened")), written + "\n");  // one argument: the path
}

TEST_F(PrintPreviewRun, FileIsPrivateToTheUser) {
  ScopedEnv path("PATH", bin_ + ":/usr/bin:/bin");
  ScopedEnv tmpdir("TMPDIR", tmp_);
  // Under 022 a file created with the usual 0666 would end up 0644, so 0600 can't come from the
  // mask. The mask belongs to the whole process and is put back before an assertion can leave the
  // test.
  const mode_t old_mask = ::umask(022);
  auto result = open_print_preview("secret.txt", "<p>private</p>");
  ::umask(old_mask);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(Scratch::mode(result.value()) & 07777, 0600u);
}

TEST_F(PrintPreviewRun, PrintFilesOlderThanADayGoAtTheNextPrintOrStart) {
  ScopedEnv path("PATH", bin_ + ":/usr/bin:/bin");
  ScopedEnv tmpdir("TMPDIR", tmp_);
  // Sets access and modification times into the past and returns the path, so it can wrap the call
  // that creates the file.
  const auto backdate = [](const std::string& file, long seconds) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return file;
  };
  constexpr long kDay = 24 * 3600;
  // The stamps in this name and the next differ by one millisecond, yet only this file goes: age
  // is taken from the file's times, not from its name.
  const std::string stale = backdate(scratch_.file("tmp/vellix-print-old.md-1765600000000.html", "x"), kDay + 60);
  const std::string recent = backdate(scratch_.file("tmp/vellix-print-new.md-1765600000001.html", "x"), kDay - 600);
  // Far past the limit, but without the "vellix-print-" prefix it is not a print file and must
  // survive.
  const std::string foreign = backdate(scratch_.file("tmp/report-1765600000000.html", "x"), 10 * kDay);

  auto result = open_print_preview("notes.md", "<p>x</p>");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(Scratch::exists(stale));
  EXPECT_TRUE(Scratch::exists(recent));
  EXPECT_TRUE(Scratch::exists(foreign));
  EXPECT_TRUE(Scratch::exists(result.value()));

  // At start the same rule runs on its own.
  backdate(recent, kDay + 60);
  remove_old_print_files();
  EXPECT_FALSE(Scratch::exists(recent));
  EXPECT_TRUE(Scratch::exists(result.value()));
}

TEST_F(PrintPreviewRun, RelativeTemporaryFolderNeverPassesForAnOption) {
  ScopedEnv path("PATH", bin_ + ":/usr/bin:/bin");
  ScopedEnv tmpdir("TMPDIR", "-t");
  scratch_.dir("-t");
  const std::string before = std::filesystem::current_path();
  std::filesystem::current_path(scratch_.root());
  auto result = open_print_preview("notes.md", "<p>x</p>");
  // The working folder is shared by the whole process, so it is restored before any assertion can
  // return early.
  std::filesystem::current_path(before);
  ASSERT_TRUE(result.ok()) << result.error();
  // The returned path begins with "-t/", which an opener could take for an option; only the
  // argument passed to it gains "./".
  EXPECT_EQ(Scratch::read(scratch_.path("opened")), "./" + result.value() + "\n");
}

TEST_F(PrintPreviewRun, OpenerThatCannotStartFailsButTheFileStays) {
  ScopedEnv path("PATH", scratch_.dir("empty-bin"));
  ScopedEnv tmpdir("TMPDIR", tmp_);
  auto result = open_print_preview("doc", "<p>x</p>");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
  const auto written = Scratch::listing_order(tmp_);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].starts_with("vellix-print-doc-"));
  EXPECT_EQ(Scratch::read(tmp_ + "/" + written[0]), "<p>x</p>");
}

// xdg-open exits 3 when it finds no program for the file and 4 when that program failed: the
// user is told, with the path of the file written, instead of hearing of success.
TEST_F(PrintPreviewRun, OpenerThatReportsFailureFailsButTheFileStays) {
  ScopedEnv path("PATH", bin_ + ":/usr/bin:/bin");
  ScopedEnv tmpdir("TMPDIR", tmp_);
  for (const char* status : {"3", "4"}) {
    // Rewritten on each pass; the script reads it when it runs.
    scratch_.file("status", std::string(status) + "\n");
    auto result = open_print_preview("doc", "<p>x</p>");
    ASSERT_FALSE(result.ok()) << status;
    const std::string suffix =
        std::string(" was written, but no program opened it (the opener exited with status ") + status + ")";
    ASSERT_TRUE(result.error().starts_with(tmp_ + "/vellix-print-doc-")) << result.error();
    ASSERT_TRUE(result.error().ends_with(suffix)) << result.error();
    // Removing the suffix from the message leaves just the path, which must lead to the complete
    // HTML.
    EXPECT_EQ(Scratch::read(result.error().substr(0, result.error().size() - suffix.size())), "<p>x</p>");
  }
}

TEST_F(PrintPreviewRun, MissingTemporaryFolderIsReportedAndNothingOpens) {
  ScopedEnv path("PATH", bin_ + ":/usr/bin:/bin");
  ScopedEnv tmpdir("TMPDIR", scratch_.path("no-such-folder"));
  auto result = open_print_preview("doc", "<p>x</p>");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
  // The error text is the same as for an opener that can't start, so the absent log is what shows
  // that the script never ran.
  EXPECT_FALSE(Scratch::exists(scratch_.path("opened")));
}

}  // namespace
}  // namespace vellix::files
