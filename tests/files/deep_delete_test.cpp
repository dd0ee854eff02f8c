// Deleting a folder tree far deeper than the open-file limit: "rm -r" removes it, and so must
// delete_path, which opened one folder per level and stopped with "Too many open files".
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "files/rename_delete.h"
#include "files/scratch.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

// Makes `depth` nested folders "d" below `top`, each holding `files_per_level` files and, at the
// bottom, a link to `link_target` when one is given. Built through descriptors, one open at a
// time, since its paths grow far beyond what a path may hold.
void make_deep_tree(const std::string& top, int depth, int files_per_level, const std::string& link_target) {
  ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < depth; ++level) {
    for (int i = 0; i < files_per_level; ++i) {
      std::string name(1, 'f');
      name += std::to_string(i);
      const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      ASSERT_GE(file, 0);
      ::close(file);
    }
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  if (!link_target.empty()) {
    ASSERT_EQ(::symlinkat(link_target.c_str(), fd, "out"), 0);
  }
  ::close(fd);
}

// Lowers the soft open-file limit for the life of the object.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    struct rlimit lowered = old_;
    lowered.rlim_cur = soft;
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  bool ok() const { return ok_; }

 private:
  struct rlimit old_ {};
  bool ok_ = false;
};

TEST(DeepDelete, TreesDeeperThanTheOpenFileLimitAreRemovedWhole) {
  const struct {
    const char* title;
    int depth;
    int files_per_level;
    bool link_out;
    rlim_t limit;
  } cases[] = {
      {"3,000 levels under the usual limit", 3000, 1, false, 1024},
      {"300 empty levels under a limit of 32", 300, 0, false, 32},
      {"1,200 levels of 3 files, a link out at the bottom", 1200, 3, true, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Scratch scratch;
    const std::string outside = scratch.file("outside/kept.txt", "kept");
    const std::string top = scratch.path("deep");
    make_deep_tree(top, c.depth, c.files_per_level, c.link_out ? scratch.path("outside") : "");
    Status deleted = done();
    std::chrono::steady_clock::duration took{};
    {
      OpenFileLimit limit(c.limit);
      ASSERT_TRUE(limit.ok());
      const auto started = std::chrono::steady_clock::now();
      deleted = delete_path(top);
      took = std::chrono::steady_clock::now() - started;
    }
    std::cout << c.title << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    ASSERT_TRUE(deleted.ok()) << deleted.error();
    EXPECT_FALSE(Scratch::exists(top));
    EXPECT_EQ(Scratch::read(outside), "kept");
  }
}

}  // namespace
}  // namespace vellix::files
