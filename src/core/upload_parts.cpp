#include "core/upload_parts.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/reply_pickup.h"

namespace vellix::core {

bool is_part_id(std::string_view id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

UploadParts::Limits UploadParts::default_limits() {
  // The page posts every part right after its call; on a busy machine they still come within
  // seconds of each other. A call waits for them outside the command queue, but the page's calls
  // that depend on it wait behind it.
  return {kUploadsMaxBytes, std::chrono::seconds(60), std::chrono::seconds(20)};
}

namespace {

using Clock = UploadParts::Clock;

struct Call {
  std::vector<std::string> ids;
  std::vector<std::optional<std::string>> parts;
  std::size_t next = 0;  // the part its command takes next
  std::optional<std::string> error;
  bool ended = false;
  Clock::time_point last_news;
  // Told once every part is here or the call failed.
  std::function<void()> on_complete;
};

using Notices = std::vector<std::function<void()>>;

}  // namespace

struct UploadParts::State {
  explicit State(Limits limits) : limits(limits) {}

  struct Held {
    std::string bytes;
    Clock::time_point at;
  };
  struct Expected {
    std::shared_ptr<Call> call;
    std::size_t index;
  };

  const Limits limits;
  mutable std::mutex mutex;
  std::condition_variable arrived;
  // Wakes the watcher when a call or a part comes (a new deadline), or when it is to end.
  std::condition_variable_any news;
  std::uint64_t news_count = 0;
  std::unordered_map<std::string, Held> held;                   // parts before their call, and tokened uploads
  std::unordered_map<std::string, Expected> expected;           // ids of calls still reading
  std::unordered_map<std::string, Clock::time_point> finished;  // ids of ended calls, and when
  std::size_t bytes = 0;
  bool closed = false;
  // Calls to tell, once the lock is let go: a call's own work may take it again.
  Notices notices;

  void heard() {
    news_count += 1;
    news.notify_all();
  }

  static bool missing_part(const Call& call) {
    return std::any_of(call.parts.begin() + static_cast<std::ptrdiff_t>(call.next), call.parts.end(),
                       [](const std::optional<std::string>& part) { return !part; });
  }

  static bool complete(const Call& call) { return call.error || call.ended || !missing_part(call); }

  void tell_if_complete(Call& call) {
    if (call.on_complete && complete(call)) notices.push_back(std::exchange(call.on_complete, nullptr));
  }

  // The call reads no more: what it did not take goes, and its ids are remembered so that a part
  // still on its way is dropped when it comes instead of held for nobody.
  void end(Call& call, Clock::time_point now) {
    if (call.ended) return;
    call.ended = true;
    call.on_complete = nullptr;
    for (std::size_t i = 0; i < call.ids.size(); ++i) {
      if (call.parts[i]) {
        bytes -= call.parts[i]->size();
        call.parts[i].reset();
      }
      const auto found = expected.find(call.ids[i]);
      if (found != expected.end() && found->second.call.get() == &call) {
        expected.erase(found);
        finished[call.ids[i]] = now;
      }
    }
  }

  void fail(Call& call, std::string_view message, Clock::time_point now) {
    if (call.ended) return;
    call.error = std::string(message);
    tell_if_complete(call);
    end(call, now);
    arrived.notify_all();
  }

  void prune(Clock::time_point now) {
    std::erase_if(held, [&](const auto& item) {
      if (now - item.second.at <= limits.lifetime) return false;
      bytes -= item.second.bytes.size();
      return true;
    });
    std::erase_if(finished, [&](const auto& item) { return now - item.second > limits.lifetime; });
  }

  bool fits(std::size_t size) const { return size <= limits.max_bytes && bytes <= limits.max_bytes - size; }

  // Every call still missing a part, once each.
  std::vector<std::shared_ptr<Call>> waiting_calls() const {
    std::vector<std::shared_ptr<Call>> waiting;
    for (const auto& item : expected) {
      const auto& call = item.second.call;
      if (missing_part(*call) && std::find(waiting.begin(), waiting.end(), call) == waiting.end())
        waiting.push_back(call);
    }
    return waiting;
  }

  void end_waiting_calls(Clock::time_point now) {
    // Collected first: failing a call takes its ids out of `expected`.
    for (const auto& call : waiting_calls()) fail(*call, kArgumentsLostMessage, now);
  }

  // Taken under the lock, to be told after it is let go.
  Notices take_notices() { return std::exchange(notices, {}); }
};

namespace {

void tell(Notices notices) {
  for (auto& notice : notices) notice();
}

}  // namespace

// One call's parts as its command reads them.
class UploadParts::CallParts final : public ArrivingParts {
 public:
  CallParts(std::shared_ptr<State> state, std::shared_ptr<Call> call)
      : state_(std::move(state)), call_(std::move(call)) {}
  ~CallParts() override {
    std::lock_guard lock(state_->mutex);
    state_->end(*call_, Clock::now());
  }
  CallParts(const CallParts&) = delete;
  CallParts& operator=(const CallParts&) = delete;

  Result<std::optional<std::string>> next() override {
    std::unique_lock lock(state_->mutex);
    Call& call = *call_;
    for (;;) {
      if (call.error) return fail(*call.error);
      if (call.next == call.ids.size()) {
        state_->end(call, Clock::now());
        return std::optional<std::string>();
      }
      if (std::optional<std::string>& part = call.parts[call.next]; part) {
        std::string bytes = std::move(*part);
        part.reset();
        state_->bytes -= bytes.size();
        call.next += 1;
        return std::optional<std::string>(std::move(bytes));
      }
      // The part comes, or the watcher fails the call once its wait is out.
      state_->arrived.wait(lock);
    }
  }

  bool complete() const override {
    std::lock_guard lock(state_->mutex);
    return State::complete(*call_);
  }

  void when_complete(std::function<void()> done) override {
    {
      std::lock_guard lock(state_->mutex);
      if (!State::complete(*call_)) {
        call_->on_complete = std::move(done);
        return;
      }
    }
    done();
  }

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<Call> call_;
};

UploadParts::UploadParts(Limits limits)
    : state_(std::make_shared<State>(limits)), watcher_([this](std::stop_token stop) { watch(std::move(stop)); }) {}

UploadParts::~UploadParts() { close(); }

void UploadParts::watch(std::stop_token stop) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  while (!stop.stop_requested()) {
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> soonest;
    bool failed = false;
    for (const auto& call : state.waiting_calls()) {
      const Clock::time_point deadline = call->last_news + state.limits.wait;
      if (deadline <= now) {
        state.fail(*call, kArgumentsLostMessage, now);
        failed = true;
      } else if (!soonest || deadline < *soonest) {
        soonest = deadline;
      }
    }
    if (failed) {
      Notices notices = state.take_notices();
      lock.unlock();
      tell(std::move(notices));
      lock.lock();
      continue;
    }
    const std::uint64_t seen = state.news_count;
    const auto news = [&] { return state.news_count != seen; };
    if (soonest) {
      state.news.wait_until(lock, stop, *soonest, news);
    } else {
      state.news.wait(lock, stop, news);
    }
  }
}

UploadParts::Arrival UploadParts::deliver(std::string_view id, std::string bytes) {
  State& state = *state_;
  Notices notices;
  const Arrival arrival = [&] {
    std::lock_guard lock(state.mutex);
    const Clock::time_point now = Clock::now();
    state.prune(now);
    const std::string key(id);
    if (const auto found = state.expected.find(key); found != state.expected.end()) {
      Call& call = *found->second.call;
      const std::size_t index = found->second.index;
      if (index < call.next || call.parts[index] || !state.fits(bytes.size())) {
        state.fail(call, kArgumentsLostMessage, now);
        notices = state.take_notices();
        return Arrival::Refused;
      }
      state.bytes += bytes.size();
      call.parts[index] = std::move(bytes);
      call.last_news = now;
      state.arrived.notify_all();
      state.heard();
      state.tell_if_complete(call);
      notices = state.take_notices();
      return Arrival::Kept;
    }
    if (state.finished.contains(key)) return Arrival::Dropped;
    if (state.closed || state.held.contains(key) || !state.fits(bytes.size())) return Arrival::Refused;
    state.bytes += bytes.size();
    state.held.emplace(key, State::Held{std::move(bytes), now});
    return Arrival::Kept;
  }();
  tell(std::move(notices));
  return arrival;
}

void UploadParts::lost(std::string_view id) {
  State& state = *state_;
  Notices notices;
  {
    std::lock_guard lock(state.mutex);
    if (const auto found = state.expected.find(std::string(id)); found != state.expected.end()) {
      state.fail(*found->second.call, kArgumentsLostMessage, Clock::now());
    }
    notices = state.take_notices();
  }
  tell(std::move(notices));
}

std::unique_ptr<ArrivingParts> UploadParts::expect(std::vector<std::string> ids) {
  State& state = *state_;
  std::lock_guard lock(state.mutex);
  const Clock::time_point now = Clock::now();
  state.prune(now);
  auto call = std::make_shared<Call>();
  call->parts.resize(ids.size());
  call->ids = std::move(ids);
  call->last_news = now;
  bool named_twice = state.closed;
  for (std::size_t i = 0; i < call->ids.size(); ++i) {
    const std::string& id = call->ids[i];
    // An id another call named, or this one twice, is a fault: the call fails rather than read a
    // part meant for another.
    if (state.expected.contains(id) || state.finished.contains(id)) {
      named_twice = true;
      continue;
    }
    if (auto found = state.held.find(id); found != state.held.end()) {
      call->parts[i] = std::move(found->second.bytes);
      state.held.erase(found);
    }
    state.expected.emplace(id, State::Expected{call, i});
  }
  // (Nobody is told yet: the call's watcher comes with the answer.)
  if (named_twice) state.fail(*call, kArgumentsLostMessage, now);
  state.heard();
  return std::make_unique<CallParts>(state_, std::move(call));
}

std::optional<std::string> UploadParts::hold(std::string bytes) {
  std::string token = random_token();
  if (deliver(token, std::move(bytes)) != Arrival::Kept) return std::nullopt;
  return token;
}

std::optional<std::string> UploadParts::take(std::string_view token) {
  State& state = *state_;
  std::lock_guard lock(state.mutex);
  const auto found = state.held.find(std::string(token));
  if (found == state.held.end()) return std::nullopt;
  std::string bytes = std::move(found->second.bytes);
  state.bytes -= bytes.size();
  state.held.erase(found);
  return bytes;
}

void UploadParts::prune() {
  std::lock_guard lock(state_->mutex);
  state_->prune(Clock::now());
}

void UploadParts::end_waiting_calls() {
  Notices notices;
  {
    std::lock_guard lock(state_->mutex);
    state_->end_waiting_calls(Clock::now());
    notices = state_->take_notices();
  }
  tell(std::move(notices));
}

void UploadParts::close() {
  Notices notices;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->end_waiting_calls(Clock::now());
    notices = state_->take_notices();
  }
  tell(std::move(notices));
}

std::size_t UploadParts::held_bytes() const {
  std::lock_guard lock(state_->mutex);
  return state_->bytes;
}

UploadParts& upload_parts() {
  static UploadParts parts;
  return parts;
}

}  // namespace vellix::core
