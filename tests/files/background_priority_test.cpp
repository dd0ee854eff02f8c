#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "platform/platform.h"

namespace {

int nice_of(pid_t thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

// A search's threads give way to the window: the lowering is theirs alone, never the whole
// process's, whose window thread must keep its weight.
TEST(BackgroundPriority, LowersOnlyTheCallingThreadAndStaysInRange) {
  const int window_before = nice_of(gettid());
  int before = 0, once = 0, many = 0;
  std::thread worker([&] {
    before = nice_of(gettid());
    vellix::platform::lower_current_thread_priority();
    once = nice_of(gettid());
    for (int i = 0; i < 5; ++i) vellix::platform::lower_current_thread_priority();
    many = nice_of(gettid());
  });
  worker.join();
  EXPECT_GT(once, before);
  EXPECT_EQ(many, 19);
  EXPECT_EQ(nice_of(gettid()), window_before);
}

}  // namespace
