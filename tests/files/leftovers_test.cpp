#include "files/leftovers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>
#include <memory>

#include <gtest/gtest.h>

#include "files/scratch.h"
#include "files/write_files.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

// Sets the file's (or link's own) modification time `seconds` into the past.
void age(const std::string& path, long seconds) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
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

// A save's temporary file as a save of another process leaves it: locked while that process
// runs. `killed`: the process is killed at once, as a save cut short is; else it stays until the
// object goes, as a save still running does.
class SaveOwner {
 public:
  SaveOwner(const std::string& path, bool killed) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      const int fd = ::open(path.c_str(), O_RDWR);
      char done = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &done, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    (void)!::read(ready[0], &answer, 1);
    ::close(ready[0]);
    locked_ = answer == 'y';
    if (killed) stop();
  }
  ~SaveOwner() { stop(); }
  bool locked() const { return locked_; }

 private:
  void stop() {
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }
  pid_t child_ = -1;
  bool locked_ = false;
};

// Kills left 76 to 105 temporary files in one folder, which went only after ten minutes. Those
// whose save is gone go at the next save in the folder and at start, however new; those of a
// save still running stay, however old.
TEST(Leftovers, TemporariesWhoseSaveIsGoneGoAtTheNextSaveAndAtStart) {
  enum class Owner { None, Killed, Running };
  const struct {
    const char* name;
    Owner owner;
    long age;
    bool removed;
  } cases[] = {
      {".vellix-save-0000000000000001.tmp", Owner::None, 0, true},
      {".vellix-save-0000000000000002.tmp", Owner::Killed, 0, true},
      {".vellix-save-0000000000000003.tmp", Owner::Killed, kHour, true},
      {".vellix-save-0000000000000004.tmp", Owner::Running, 0, false},
      {".vellix-save-0000000000000005.tmp", Owner::Running, kHour, false},
      {".vellix-save-000000000000000.tmp", Owner::None, kHour, false},  // not a name of ours
      {".notes.txt.swp", Owner::None, kHour, false},
  };
  const struct {
    const char* title;
    std::function<void(const Scratch&)> clean;
  } moments[] = {
      {"the next save in the folder",
       [](const Scratch& scratch) { ASSERT_TRUE(write_file(scratch.path("notes.txt"), "new").ok()); }},
      {"start, with a file of the folder given",
       [](const Scratch& scratch) { remove_abandoned_saves_near({scratch.path("notes.txt")}); }},
      {"start, with the folder given", [](const Scratch& scratch) { remove_abandoned_saves_near({scratch.root()}); }},
  };
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.title);
    Scratch scratch;
    scratch.file("notes.txt", "old");
    std::vector<std::unique_ptr<SaveOwner>> owners;
    for (const auto& c : cases) {
      const std::string path = scratch.file(c.name, "a save's text");
      if (c.owner != Owner::None) {
        owners.push_back(std::make_unique<SaveOwner>(path, c.owner == Owner::Killed));
        ASSERT_TRUE(owners.back()->locked()) << c.name;
      }
      age(path, c.age);
    }
    moment.clean(scratch);
    for (const auto& c : cases) EXPECT_EQ(Scratch::exists(scratch.path(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(Scratch::exists(scratch.path("notes.txt"))) << "not the document itself";
  }
}

// Each save's clean-up passes over the temporary file of a save running beside it, however the
// two interleave: every save of two threads writing in one folder succeeds.
TEST(Leftovers, SavesRunningTogetherLeaveEachOthersTemporariesAlone) {
  Scratch scratch;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::atomic<unsigned> saves{0};
  std::atomic<unsigned> failures{0};
  const auto saver = [&](const std::string& path) {
    while (std::chrono::steady_clock::now() < deadline) {
      if (!write_file(path, std::string(4096, 'x')).ok()) ++failures;
      ++saves;
    }
  };
  std::thread first(saver, scratch.path("a.txt"));
  std::thread second(saver, scratch.path("b.txt"));
  first.join();
  second.join();
  std::cout << "two savers in one folder: " << saves << " saves\n";
  EXPECT_EQ(failures, 0u) << "of " << saves << " saves";
  EXPECT_EQ(Scratch::listing_order(scratch.root()).size(), 2u);
}

}  // namespace
}  // namespace vellix::files
