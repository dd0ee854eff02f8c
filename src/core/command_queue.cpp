#include "core/command_queue.h"

#include <utility>

#include "platform/platform.h"

namespace vellix::core {

CommandQueue::CommandQueue() : thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

CommandQueue::~CommandQueue() {
  stop_lanes();
  thread_.request_stop();
  thread_.join();
}

void CommandQueue::stop_lanes() {
  std::lock_guard lock(mutex_);
  // Nobody waits for a superseded kind of answer any more once the host ends.
  for (Call& call : waiting_) {
    if (!call.lane.empty()) call.stop.request_stop();
  }
  if (running_ && !running_lane_.empty()) running_stop_.request_stop();
}

void CommandQueue::finish() {
  stop_lanes();
  drain();
}

void CommandQueue::submit(Work work, std::string lane, CallOrigin origin) {
  {
    std::lock_guard lock(mutex_);
    if (!lane.empty()) {
      for (Call& call : waiting_) {
        if (call.lane == lane) call.stop.request_stop();
      }
      if (running_ && running_lane_ == lane) running_stop_.request_stop();
    }
    waiting_.push_back(Call{std::move(work), std::move(lane), std::stop_source(), origin});
    ++submitted_;
  }
  ready_.notify_one();
}

std::vector<CommandQueue::Work> CommandQueue::drop_calls_before(std::uint64_t page) {
  std::vector<Work> dropped;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(waiting_, [&](Call& call) {
      if (!call.origin.droppable || call.origin.page >= page) return false;
      dropped.push_back(std::move(call.work));
      return true;
    });
    done_ += dropped.size();
  }
  if (!dropped.empty()) finished_.notify_all();
  return dropped;
}

void CommandQueue::drain() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = submitted_;
  finished_.wait(lock, [&] { return done_ >= target; });
}

void CommandQueue::run(std::stop_token thread_stop) {
  // Commands are background work beside the window's input and painting, which must win the
  // processor when the machine is busy; a search's walk runs on this thread.
  platform::lower_current_thread_priority();
  for (;;) {
    Call call;
    {
      std::unique_lock lock(mutex_);
      // Once the thread is asked to end, what is still waiting runs first.
      ready_.wait(lock, thread_stop, [&] { return !waiting_.empty(); });
      if (waiting_.empty()) return;
      call = std::move(waiting_.front());
      waiting_.pop_front();
      running_ = true;
      running_lane_ = call.lane;
      running_stop_ = call.stop;
    }
    call.work(call.stop.get_token());
    {
      std::lock_guard lock(mutex_);
      running_ = false;
      running_lane_.clear();
      running_stop_ = std::stop_source(std::nostopstate);
      ++done_;
    }
    finished_.notify_all();
  }
}

}  // namespace vellix::core
