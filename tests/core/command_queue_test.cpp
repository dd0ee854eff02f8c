/*
 * Checks the order, superseding, dropping and ending of calls in the command queue, first with
 * small closures and then with real commands on a scratch folder. The test's thread submits calls,
 * which run one after another while it goes on, and signals hold a call in place until the test
 * has set up the state it wants. Results are gathered in variables that the closures capture by
 * reference, so the tests let the queue drain or end before they judge them. The folder tests
 * compare each answer with a model updated as the calls are submitted.
 */
#include "core/command_queue.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"

namespace vellix::app {
namespace {

using core::CommandQueue;

using namespace std::chrono_literals;
using Kind = CommandReply::Kind;

// Generous: only a broken queue ever waits this long.
constexpr auto kPatience = 30s;

// A flag one thread raises and another waits for.
class Signal {
 public:
  // The flag is never lowered, so a wait that begins after the raise returns at once and no
  // wake-up can be missed.
  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    changed_.notify_all();
  }
  // False means that the time ran out. The flag is checked again on each wake-up, so a spurious
  // one does not end the wait.
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// Waits until `stop` is requested; false when it never is.
bool wait_for_stop(const std::stop_token& stop) {
  // Nothing notifies this condition and its predicate is never true, so only the stop request or
  // the timeout ends the wait. The token is read afterwards to tell which it was. The mutex guards
  // no data; the wait just needs one.
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  never.wait_for(lock, stop, kPatience, [] { return false; });
  return stop.stop_requested();
}

TEST(CommandQueue, RunsCallsOneAtATimeInSubmissionOrderEachOnce) {
  // Lanes mixed in: superseding a call never skips or repeats it.
  const char* lanes[] = {"", "", "search", "other"};
  CommandQueue queue;
  std::mutex mutex;
  std::vector<int> ran;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  // A fixed seed gives the same mix of lanes and slow calls in every run.
  std::mt19937 random(7);
  constexpr int kCalls = 2000;
  for (int i = 0; i < kCalls; ++i) {
    const bool slow = random() % 50 == 0;
    queue.submit(
        [&, i, slow](std::stop_token) {
          // The counter's old value is not zero only when another call is still between the
          // increment and the decrement, which would be an overlap.
          if (inside.fetch_add(1) != 0) overlapped = true;
          if (slow) std::this_thread::yield();
          {
            std::lock_guard lock(mutex);
            ran.push_back(i);
          }
          inside.fetch_sub(1);
        },
        lanes[random() % std::size(lanes)]);
  }
  // After the drain no call is left to write to the list, so it is read without the lock.
  queue.drain();
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kCalls));
  // With the size already checked, each number standing at its own index rules out a skipped,
  // repeated or reordered call.
  for (int i = 0; i < kCalls; ++i) ASSERT_EQ(ran[i], i);
}

// Dropping a gone page's calls takes out only its droppable ones still waiting; the running one,
// the others and a newer page's run in order, and a drain after it does not wait for the dropped.
TEST(CommandQueue, DropsOnlyWaitingDroppableCallsOfPagesBeforeTheGivenOne) {
  struct Case {
    const char* name;
    // The page's number, then whether the call may be dropped once that page is gone.
    core::CallOrigin origin;
    bool runs;
  };
  const Case cases[] = {
      {"running, page 1", {1, true}, true},  {"waiting, page 1", {1, true}, false}, {"kept, page 1", {1, false}, true},
      {"waiting, page 0", {0, true}, false}, {"page 2", {2, true}, true},           {"page 3", {3, true}, true},
  };
  CommandQueue queue;
  Signal started;
  Signal release;
  std::mutex mutex;
  std::vector<std::string> ran;
  for (const Case& c : cases) {
    queue.submit(
        [&, name = std::string(c.name)](std::stop_token) {
          // The first call holds the queue until the drop is done, so the calls submitted after it
          // are certain to be still waiting.
          if (name == cases[0].name) {
            started.raise();
            release.wait();
          }
          std::lock_guard lock(mutex);
          ran.push_back(name);
        },
        {}, c.origin);
    if (&c == &cases[0]) {
      // Without this wait the first call might itself still be waiting at the drop, and as a
      // droppable call of page 1 it would be taken out.
      ASSERT_TRUE(started.wait());
    }
  }
  // Pages 0 and 1 come before 2. Of their four calls one is running and one is not droppable,
  // which leaves two to drop.
  EXPECT_EQ(queue.drop_calls_before(2).size(), 2u);
  release.raise();
  queue.drain();
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    if (c.runs) expected.emplace_back(c.name);
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(ran, expected);
}

TEST(CommandQueue, ANewerCallSupersedesOnlyOlderCallsOfItsLane) {
  struct Case {
    const char* name;
    bool older_running;  // else it waits behind a blocker when the newer one arrives
    const char* older_lane;
    const char* newer_lane;
    bool superseded;
  } cases[] = {
      {"queued, same lane", false, "search", "search", true},
      {"running, same lane", true, "search", "search", true},
      {"queued, other lane", false, "search", "other", false},
      {"running, other lane", true, "search", "other", false},
      {"queued, newer without lane", false, "search", "", false},
      {"running, newer without lane", true, "search", "", false},
      {"queued, older without lane", false, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandQueue queue;
    Signal release_blocker, older_started;
    std::atomic<int> older_runs{0}, newer_runs{0};
    std::atomic<bool> older_saw_stop{false}, newer_saw_stop{false};
    // The blocker has no lane, so the calls after it cannot supersede it, and the older call stays
    // queued until the newer one has been submitted.
    if (!c.older_running) queue.submit([&](std::stop_token) { release_blocker.wait(); });
    queue.submit(
        [&](std::stop_token stop) {
          ++older_runs;
          // Raised before the wait for a stop: the test submits the newer call only after this
          // signal, and that call is what brings the stop.
          older_started.raise();
          // A running call that is superseded sees it while it runs; one that is not runs on.
          older_saw_stop = c.older_running && c.superseded ? wait_for_stop(stop) : stop.stop_requested();
        },
        c.older_lane);
    if (c.older_running) {
      ASSERT_TRUE(older_started.wait());
    }
    queue.submit(
        [&](std::stop_token stop) {
          ++newer_runs;
          newer_saw_stop = stop.stop_requested();
        },
        c.newer_lane);
    // Only now may a blocked queue go on, with both calls in it. When the older call was the
    // running one, nobody waits for this signal.
    release_blocker.raise();
    queue.drain();
    // Superseding does not remove a call: one overtaken in the queue still runs once, with its
    // stop already requested, so it can answer that it was superseded.
    EXPECT_EQ(older_runs, 1);
    EXPECT_EQ(newer_runs, 1);
    EXPECT_EQ(older_saw_stop, c.superseded);
    EXPECT_FALSE(newer_saw_stop);
  }
}

TEST(CommandQueue, EndingFinishesWhatWaitsAndStopsOnlyLaneCalls) {
  for (const bool by_finish : {true, false}) {
    SCOPED_TRACE(by_finish ? "finish()" : "destroyed");
    // The signal and flags are declared outside the queue's scope, since the calls still use them
    // while the queue is being destroyed.
    Signal started;
    std::atomic<bool> running_stopped{false}, wrote{false}, write_stopped{false}, search_ran{false},
        search_stopped{false};
    {
      CommandQueue queue;
      // A call of a lane runs until it is stopped, with a search and a write waiting behind it.
      queue.submit(
          [&](std::stop_token stop) {
            started.raise();
            running_stopped = wait_for_stop(stop);
          },
          "slow");
      queue.submit(
          [&](std::stop_token stop) {
            search_ran = true;
            search_stopped = stop.stop_requested();
          },
          "search");
      queue.submit([&](std::stop_token stop) {
        wrote = true;
        write_stopped = stop.stop_requested();
      });
      // The first call has to be running before the queue ends, so that the ending is seen to stop
      // a running call as well as a waiting one.
      ASSERT_TRUE(started.wait());
      if (by_finish) {
        queue.finish();
        EXPECT_TRUE(wrote);  // before finish() returned
      }
    }
    EXPECT_TRUE(running_stopped);
    EXPECT_TRUE(search_ran);
    // The search had not begun when the queue ended, yet it still runs and finds its stop
    // requested. The write has no lane and runs without a stop, so its work is not cut off.
    EXPECT_TRUE(search_stopped);
    EXPECT_TRUE(wrote);
    EXPECT_FALSE(write_stopped);
  }
}

// A scratch folder with up to eight files in it, f0 to f7.
class QueuedCommands : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vellix-queue-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the string holds the real folder name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Collects the first group of each match. As a set, it ignores the order of the answers and
  // counts a file with several hits once.
  static std::set<std::string> names(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
      found.insert((*it)[1]);
    }
    return found;
  }

  std::string root_;
};

// Each call's answer is checked against a model of the folder as the calls made before it left
// it: a listing or a search never sees an older state, nor a newer one.
TEST_F(QueuedCommands, EveryAnswerReflectsExactlyTheCallsMadeBeforeIt) {
  const AppHandle app{"com.kestrow.tessary"};
  // The raw strings need a delimiter of their own, because the patterns contain a closing
  // parenthesis followed by a quote, which would end a plain one.
  const std::regex listed(R"re("name":"(f\d)")re");
  const std::regex hit(R"re(/(f\d)","line")re");
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    // Each seed starts with an empty folder, to match its empty model.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directory(root_);
    std::mt19937 random(seed);
    // The model: each file absent, or present with or without the searched word.
    std::map<std::string, bool> files;  // name -> holds the word
    std::mutex mutex;
    std::vector<std::string> faults;
    std::atomic<int> answered{0}, superseded{0}, searches{0};
    constexpr int kCalls = 300;
    {
      CommandQueue queue;
      for (int i = 0; i < kCalls; ++i) {
        const std::string name = "f" + std::to_string(random() % 8);
        const std::string path = root_ + "/" + name;
        std::string command, args;
        std::set<std::string> expected;
        bool expect_error = false;
        // Two of the five draws write, so that files come back as fast as deletes take them away
        // and listings and searches have something to find.
        switch (random() % 5) {
          case 0:
          case 1: {
            const bool word = random() % 2 == 0;
            command = "write_file";
            args = R"({"path":")" + path + R"(","content":")" + (word ? "a Needle here" : "nothing") + "\"}";
            // The model changes at submission, not when the call runs. After a write of f3 and a
            // delete of f3, a listing submitted next expects no f3, even if neither call has run
            // yet.
            files[name] = word;
            break;
          }
          case 2:
            command = "delete_path";
            args = R"({"path":")" + path + "\"}";
            // Deleting a file that the model does not hold must answer with an error; this is read
            // before the name is erased.
            expect_error = !files.contains(name);
            files.erase(name);
            break;
          case 3:
            command = "list_dir";
            args = R"({"path":")" + root_ + "\"}";
            for (const auto& [file, word] : files) expected.insert(file);
            break;
          case 4:
            command = "search_in_workspace";
            // The query is in lower case and the files hold "Needle", so a hit also depends on the
            // search ignoring case.
            args = R"({"query":"needle","rootPath":")" + root_ + "\"}";
            for (const auto& [file, word] : files) {
              if (word) expected.insert(file);
            }
            ++searches;
            break;
        }
        // The command and its expected answer are captured by value, because the loop has gone on
        // to later calls by the time this one runs.
        queue.submit(
            [&, command, args, expected, expect_error, i](std::stop_token stop) {
              const CommandReply reply = dispatch_command(app, command, args, stop);
              ++answered;
              std::string fault;
              // A search overtaken by a newer one may answer that it was superseded instead of
              // giving hits. Any other error has to be one that the model foresaw.
              if (command == "search_in_workspace" && reply.kind == Kind::Error && reply.payload == kSearchSuperseded) {
                ++superseded;
              } else if ((reply.kind == Kind::Error) != expect_error) {
                fault = reply.payload;
              } else if (command == "list_dir" && names(reply.payload, listed) != expected) {
                fault = reply.payload;
              } else if (command == "search_in_workspace" && names(reply.payload, hit) != expected) {
                fault = reply.payload;
              }
              if (!fault.empty()) {
                // Faults are only gathered here, under the lock, and are judged on the test's
                // thread once the queue is gone.
                std::lock_guard lock(mutex);
                faults.push_back("call " + std::to_string(i) + " " + command + ": " + fault);
              }
            },
            std::string(superseding_lane(command)));
      }
      // Before the queue ends, which would stop the last search too.
      queue.drain();
    }
    EXPECT_EQ(answered, kCalls);
    EXPECT_LT(superseded, searches);  // the last search at least is never superseded
    EXPECT_TRUE(faults.empty()) << faults.front();
  }
}

TEST_F(QueuedCommands, ASupersededSearchAnswersSoAndAnotherAnswersItsHits) {
  const AppHandle app{"com.kestrow.tessary"};
  std::filesystem::create_directories(root_ + "/deep/er");
  for (const char* file : {"/a.txt", "/deep/b.txt", "/deep/er/c.txt"}) {
    std::FILE* out = std::fopen((root_ + file).c_str(), "w");
    std::fputs("the Needle\n", out);
    std::fclose(out);
  }
  const std::string args = R"({"query":"needle","rootPath":")" + root_ + "\"}";
  std::stop_source stopped;
  // The stop is requested before the search begins, so the superseded answer does not depend on
  // timing.
  stopped.request_stop();
  const CommandReply superseded = dispatch_command(app, "search_in_workspace", args, stopped.get_token());
  EXPECT_EQ(superseded.kind, Kind::Error);
  EXPECT_EQ(superseded.payload, kSearchSuperseded);
  // The source is gone once the call returns and nobody else can request a stop through it, so
  // this search runs to its end.
  const CommandReply answered = dispatch_command(app, "search_in_workspace", args, std::stop_source().get_token());
  EXPECT_EQ(answered.kind, Kind::Value);
  EXPECT_EQ(names(answered.payload, std::regex(R"re(/(\w)\.txt")re")), (std::set<std::string>{"a", "b", "c"}));
  // Only searches supersede one another.
  for (const char* name : {"search_in_workspace", "list_dir", "write_file", "save_settings", "no_such_command"}) {
    // Both sides are false for the search, which has a lane, and true for the other names,
    // including one that is no command.
    EXPECT_EQ(superseding_lane(name).empty(), std::string_view(name) != "search_in_workspace") << name;
  }
}

}  // namespace
}  // namespace vellix::app
