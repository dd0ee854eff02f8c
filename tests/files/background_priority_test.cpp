#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "platform/platform.h"

namespace {

int nice_of(pid_t thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

// A search's threads give way to the window when it wakes, and the marking is theirs alone, never
// the whole process's. They keep their share of the processor: lowered by a nice value instead, a
// search beside one busy program per core took forty times as long.
TEST(BackgroundPriority, MarksOnlyTheCallingThreadAndKeepsItsShare) {
  const int window_policy = sched_getscheduler(gettid());
  const int window_nice = nice_of(gettid());
  int before_nice = 0, after_nice = 0, after_policy = 0;
  std::thread worker([&] {
    before_nice = nice_of(gettid());
    vellix::platform::lower_current_thread_priority();
    after_policy = sched_getscheduler(gettid());
    after_nice = nice_of(gettid());
  });
  worker.join();
  EXPECT_EQ(after_policy, SCHED_BATCH);
  EXPECT_EQ(after_nice, before_nice);
  EXPECT_EQ(sched_getscheduler(gettid()), window_policy);
  EXPECT_EQ(nice_of(gettid()), window_nice);
}

}  // namespace
