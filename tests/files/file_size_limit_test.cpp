// A write past the process's file-size limit (ulimit -f) must fail like any other write error,
// with the old file kept, instead of ending the editor by SIGXFSZ.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files/scratch.h"
#include "files/write_files.h"
#include "platform/platform.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

TEST(FileSizeLimit, SaveFailsWithTheOsTextAndTheOldFileStays) {
  Scratch scratch;
  const std::string document = scratch.file("notes.txt", "old text");
  // The limit applies to the whole process, so the save runs in a child that reports back by its
  // exit status: 0 all as expected, 1 the save did not fail as it should, killed by a signal if
  // the limit still ends the process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::ignore_file_size_signal();
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    const Status saved = write_file(document, std::string(100000, 'x'));
    ::_exit(!saved.ok() && saved.error() == "File too large (os error 27)" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Scratch::read(document), "old text");
  EXPECT_EQ(Scratch::listing_order(scratch.root()), std::vector<std::string>{"notes.txt"});  // no temporary left
}

}  // namespace
}  // namespace vellix::files
