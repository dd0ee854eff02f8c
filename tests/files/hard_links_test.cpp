// Saving a file that has more than one name: every name shows the new text, and the save never
// writes anything but the file it examined.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_identity.h"
#include "files/scratch.h"
#include "files/write_files.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

struct stat stat_of(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

std::vector<std::string> save_temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& name : Scratch::listing_order(folder)) {
    if (name.starts_with(".vellix-save-")) found.push_back(name);
  }
  return found;
}

// A text whose second part never comes.
class BrokenParts final : public TextParts {
 public:
  Result<std::optional<std::string>> next() override {
    if (given_++ == 0) return std::optional<std::string>(std::string(100000, 'n'));
    return fail("the rest of the text did not come");
  }

 private:
  int given_ = 0;
};

TEST(HardLinkedSave, EveryNameShowsTheNewTextAndTheFileStaysOne) {
  const std::string big(3u << 20, 'b');
  const struct {
    const char* title;
    std::vector<std::string> other_names;
    std::string old_text;
    std::string new_text;
  } cases[] = {
      {"a second name beside it, shorter text", {"other.txt"}, "the old and longer text\n", "new\n"},
      {"a second name in another folder, longer text", {"elsewhere/other.txt"}, "old", "a new and longer text\n"},
      {"three names, emptied", {"b.txt", "deep/er/c.txt"}, "old text", ""},
      {"several MiB", {"copy.txt"}, "small", big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Scratch scratch;
    const std::string doc = scratch.file("doc.txt", c.old_text);
    ::chmod(doc.c_str(), 0640);
    std::vector<std::string> names{doc};
    for (const auto& name : c.other_names) {
      scratch.dir(std::filesystem::path(name).parent_path().string());
      ASSERT_EQ(::link(doc.c_str(), scratch.path(name).c_str()), 0);
      names.push_back(scratch.path(name));
    }
    const struct stat before = stat_of(doc);

    auto token = save_text_file(doc, c.new_text, file_identity(doc).value());
    ASSERT_TRUE(token.ok()) << token.error();
    EXPECT_EQ(token.value(), file_identity(doc).value());
    for (const auto& name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(Scratch::read(name), c.new_text);
      const struct stat now = stat_of(name);
      EXPECT_EQ(now.st_ino, before.st_ino);
      EXPECT_EQ(now.st_nlink, before.st_nlink);
      EXPECT_EQ(now.st_mode, before.st_mode);
    }
    EXPECT_EQ(save_temporaries(scratch.root()), std::vector<std::string>{});
  }
}

// The new text is whole on disk before the first byte of the file changes: a save that fails
// before then leaves every name with the old text.
TEST(HardLinkedSave, AFailedSaveLeavesTheOldTextUnderEveryName) {
  Scratch scratch;
  const std::string doc = scratch.file("doc.txt", "the old text");
  const std::string other = scratch.path("other.txt");
  ASSERT_EQ(::link(doc.c_str(), other.c_str()), 0);

  BrokenParts broken;
  EXPECT_EQ(write_file_checked(doc, broken, [] { return done(); }).error(), "the rest of the text did not come");
  EXPECT_EQ(write_file_checked(doc, std::string("new"), [] { return Status(fail("changed on disk")); }).error(),
            "changed on disk");
  EXPECT_EQ(save_text_file(doc, "new", "not-the-identity").ok(), false);
  EXPECT_EQ(Scratch::read(doc), "the old text");
  EXPECT_EQ(Scratch::read(other), "the old text");
  EXPECT_EQ(save_temporaries(scratch.root()), std::vector<std::string>{});
}

// What the save examined at the path is what it writes: a path changed between the last check
// and the write fails the save, and the file now found there is left alone.
TEST(HardLinkedSave, APathChangedJustBeforeTheWriteIsNotWritten) {
  const struct {
    const char* title;
    bool pipe_first;  // the path held a named pipe when examined, else a file with two names
    bool to_link;     // it then becomes a link to another file, else another regular file
    std::string error;
  } cases[] = {
      {"file with two names, then a link", false, true, "Too many levels of symbolic links (os error 40)"},
      {"file with two names, then another file", false, false, "Resource temporarily unavailable (os error 11)"},
      {"named pipe, then a link", true, true, "Operation not supported (os error 95)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Scratch scratch;
    const std::string doc = scratch.path("doc.txt");
    if (c.pipe_first) {
      scratch.fifo("doc.txt");
    } else {
      scratch.file("doc.txt", "old");
      ASSERT_EQ(::link(doc.c_str(), scratch.path("other.txt").c_str()), 0);
    }
    const std::string victim = scratch.file("victim.txt", "VICTIM");
    const std::string swapped = c.to_link ? scratch.link("swap", "victim.txt") : scratch.file("swap", "ANOTHER");
    const auto result = write_file_checked(doc, std::string("new"), [&] {
      ::rename(swapped.c_str(), doc.c_str());
      return done();
    });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(Scratch::read(victim), "VICTIM");
    if (!c.to_link) {
      EXPECT_EQ(Scratch::read(doc), "ANOTHER");
    }
    if (!c.pipe_first) {
      EXPECT_EQ(Scratch::read(scratch.path("other.txt")), "old");
    }
    EXPECT_EQ(save_temporaries(scratch.root()), std::vector<std::string>{});
  }
}

// While saves run, the saved path keeps changing between a named pipe, a file with two names and
// a link to another file. A link is followed only by being resolved first, and the file it leads
// to is then replaced whole (a new inode); so the file behind the link must never change in place.
TEST(HardLinkedSave, ALinkSwappedInAfterTheCheckIsNeverWrittenThrough) {
  Scratch scratch;
  const std::string doc = scratch.file("doc.txt", "old");
  const std::string other = scratch.path("other.txt");
  ASSERT_EQ(::link(doc.c_str(), other.c_str()), 0);
  const std::string victim = scratch.file("victim.txt", "VICTIM");
  // Swapped in with one atomic exchange each, so that the path changes as often as it can.
  const std::string pipe = scratch.fifo("pipe");
  const std::string link = scratch.link("link", "victim.txt");

  std::atomic<bool> stop{false};
  std::thread racer([&] {
    const auto exchange = [](const std::string& a, const std::string& b) {
      ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    };
    while (!stop.load()) {
      exchange(doc, pipe);                              // doc: the pipe
      for (int i = 0; i < 8; ++i) exchange(doc, link);  // doc: the link and the pipe in turn
      exchange(doc, pipe);                              // doc: the file with two names
    }
  });

  const std::string text = "the new text\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  unsigned tries = 0;
  std::string fault;
  while (std::chrono::steady_clock::now() < deadline && fault.empty()) {
    const struct stat before = stat_of(victim);
    const std::string before_text = Scratch::read(victim);
    // Fails or succeeds as the path happens to be. The last check before the write lingers a
    // little, as a real one (the identity test of a save) does, for the path to change meanwhile.
    (void)write_file_checked(doc, text + std::to_string(tries), [] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
      while (std::chrono::steady_clock::now() < until) {
      }
      return done();
    });
    ++tries;
    // Written in place, the file keeps its inode; replaced, it is another.
    if (stat_of(victim).st_ino == before.st_ino && Scratch::read(victim) != before_text) {
      fault = "the file behind the link was written in place";
    }
  }
  stop = true;
  racer.join();
  std::cout << "swapped-link race: " << tries << " saves\n";
  ::testing::Test::RecordProperty("saves", static_cast<int>(tries));
  EXPECT_EQ(fault, "") << "after " << tries << " saves";
  // The file with two names holds the old text or the whole new one.
  const std::string kept = Scratch::read(other);
  EXPECT_TRUE(kept == "old" || kept.starts_with(text)) << kept;
  EXPECT_GT(tries, 0u);
}

}  // namespace
}  // namespace vellix::files
