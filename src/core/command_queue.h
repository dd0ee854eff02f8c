// The host's command thread: calls run there one at a time, in the order they were submitted, so
// that the thread which receives them (the window's) never waits for one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vellix::core {

// Which page a call came from, and whether it may be dropped once that page has gone.
struct CallOrigin {
  std::uint64_t page = 0;
  bool droppable = false;
};

class CommandQueue {
 public:
  // A call's work. Its token is requested to stop when a newer call of the same lane arrives.
  using Work = std::function<void(std::stop_token)>;

  CommandQueue();
  // Ends the calls of every lane early, finishes everything already submitted (a queued write is
  // never dropped), then ends the thread.
  ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Queues `work` behind every call submitted before it. A call with a non-empty `lane` supersedes
  // the older calls of that lane: each one, waiting or running, has its stop requested. They still
  // run, so that each is answered once.
  void submit(Work work, std::string lane = {}, CallOrigin origin = {});

  // Takes out, unrun, every waiting droppable call of a page before `page`: nobody is left for
  // its answer. A call already running finishes. The calls' work is handed back, to be let go
  // where the caller needs it to end.
  std::vector<Work> drop_calls_before(std::uint64_t page);

  // Waits until every call submitted before this one has finished.
  void drain();

  // For the end of the host: ends the calls of every lane early, then drains.
  void finish();

 private:
  struct Call {
    Work work;
    std::string lane;
    std::stop_source stop;
    CallOrigin origin;
  };

  void run(std::stop_token thread_stop);
  void stop_lanes();

  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::condition_variable_any finished_;
  std::deque<Call> waiting_;
  // The call on the command thread, if any: its lane and stop source.
  bool running_ = false;
  std::string running_lane_;
  std::stop_source running_stop_{std::nostopstate};
  std::uint64_t submitted_ = 0;
  std::uint64_t done_ = 0;
  std::jthread thread_;  // last: it starts once the members above exist, and ends before they go
};

}  // namespace vellix::core
