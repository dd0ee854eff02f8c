/*
 * Checks how files left behind by an interrupted save are recognised by name and removed by age.
 * The name predicates are first tried on plain strings, without touching the disk. After that,
 * remove_leftovers walks a scratch folder with one predicate and an age limit, and the count it
 * returns is compared with what is really gone. The last test reaches the same cleaning through
 * write_file. Files are backdated with age(), because one just created would be too young to
 * remove.
 */
#include "files/leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files/scratch.h"
#include "files/write_files.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

// Sets the file's (or link's own) modification time `seconds` into the past.
void age(const std::string& path, long seconds) {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The access time comes first and the modification time second. AT_SYMLINK_NOFOLLOW below dates
  // a link itself; otherwise its target would be dated and the link would stay new.
  const timespec times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
  // A failed ASSERT here leaves only this helper, so the calling test is marked failed but runs
  // on.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

constexpr long kHour = 3600;

// Each row tells which of the three predicates accept a name. A save temporary needs exactly 16
// hex digits and a settings one 12, so one digit more or less is refused. A print name may hold
// dashes itself, as in "a-b", but must end in digits after the last dash.
TEST(Leftovers, NamesThatAreThisEditors) {
  struct Case {
    const char* name;
    bool save, settings, print;
  } cases[] = {
      {".vellix-save-0123456789abcdef.tmp", true, false, false},
      {".vellix-save-0123456789ABCDEF.tmp", false, false, false},  // the editor writes lower case only
      {".vellix-save-0123456789abcde.tmp", false, false, false},   // one digit short
      {".vellix-save-0123456789abcdefg.tmp", false, false, false},
      {"vellix-save-0123456789abcdef.tmp", false, false, false},
      {".vellix-save-0123456789abcdef.tmp~", false, false, false},
      {".settings.json.0123456789ab.tmp", false, true, false},
      {".settings.json.0123456789a.tmp", false, false, false},
      {".other.json.0123456789ab.tmp", false, false, false},
      {"settings.json.0123456789ab.tmp", false, false, false},
      {"vellix-print-notes.md-1765600000000.html", false, false, true},
      {"vellix-print-untitled-1.html", false, false, true},
      {"vellix-print-a-b-1765600000000.html", false, false, true},
      {"vellix-print-notes.md-.html", false, false, false},
      {"vellix-print--1765600000000.html", false, false, false},
      {"vellix-print-notes.md-17656x.html", false, false, false},
      {"vellix-print-no tes-1765600000000.html", false, false, false},
      {"vellix-print-notes-1765600000000.htm", false, false, false},
      {"my-vellix-print-notes-1.html", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_save_leftover_name(c.name), c.save);
    EXPECT_EQ(is_replace_leftover_name(c.name, "settings.json"), c.settings);
    EXPECT_EQ(is_print_file_name(c.name), c.print);
  }
}

TEST(Leftovers, RemovesOnlyOldRegularFilesOfThisEditor) {
  Scratch scratch;
  struct Case {
    const char* name;
    long age_seconds;
    bool removed;
  } cases[] = {
      {".vellix-save-00000000000000aa.tmp", kHour, true},
      {".vellix-save-00000000000000bb.tmp", 60, false},  // a save may still be writing it
      {".vellix-save-00000000000000cc.tmp~", kHour, false},
      {"notes.txt", kHour, false},
      {".hidden", kHour, false},
  };
  for (const Case& c : cases) age(scratch.file(c.name, "x"), c.age_seconds);
  // Named like a leftover but not a regular file: a link (to a document) and a folder.
  const std::string document = scratch.file("doc.txt", "keep");
  age(document, kHour);
  // The link and the folder are made old too, so that only their type can keep them.
  age(scratch.link(".vellix-save-00000000000000dd.tmp", document), kHour);
  age(scratch.dir(".vellix-save-00000000000000ee.tmp"), kHour);

  // Seven entries are here and five are an hour old with a chance to go, but just the one ending
  // in "aa" passes name, type and age.
  EXPECT_EQ(remove_leftovers(scratch.root(), is_save_leftover_name, kSaveLeftoverAge), 1u);
  for (const Case& c : cases) EXPECT_EQ(Scratch::exists(scratch.path(c.name)), !c.removed) << c.name;
  EXPECT_TRUE(Scratch::exists(scratch.path(".vellix-save-00000000000000dd.tmp")));
  EXPECT_TRUE(Scratch::exists(scratch.path(".vellix-save-00000000000000ee.tmp")));
  EXPECT_EQ(Scratch::read(document), "keep");
}

// Name and age both qualify for removal here, which leaves the owner as the one reason to keep the
// file.
TEST(Leftovers, OtherUsersFilesStay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  Scratch scratch;
  const std::string theirs = scratch.file(".vellix-save-00000000000000aa.tmp", "x");
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  age(theirs, kHour);
  EXPECT_EQ(remove_leftovers(scratch.root(), is_save_leftover_name, kSaveLeftoverAge), 0u);
  EXPECT_TRUE(Scratch::exists(theirs));
}

TEST(Leftovers, MissingFolderRemovesNothing) {
  Scratch scratch;
  EXPECT_EQ(remove_leftovers(scratch.path("gone"), is_save_leftover_name, kSaveLeftoverAge), 0u);
}

TEST(Leftovers, TheNextSaveBesideADocumentClearsStaleTemporaries) {
  Scratch scratch;
  const std::string document = scratch.file("notes.txt", "old");
  const std::string stale = scratch.file(".vellix-save-0123456789abcdef.tmp", "killed save");
  const std::string fresh = scratch.file(".vellix-save-fedcba9876543210.tmp", "save in progress");
  age(stale, kHour);
  ASSERT_TRUE(write_file(document, "new").ok());
  EXPECT_EQ(Scratch::read(document), "new");
  EXPECT_FALSE(Scratch::exists(stale));
  EXPECT_TRUE(Scratch::exists(fresh));
  // The two entries are notes.txt and the fresh temporary.
  EXPECT_EQ(Scratch::listing_order(scratch.root()).size(), 2u);  // the save's own temporary is gone too
}

}  // namespace
}  // namespace vellix::files
