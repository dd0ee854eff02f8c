// The page relies on its commands running one at a time in the order it sent them (a file's
// version asked for before its text, a save before the listing that shows it). A call whose long
// argument is still on its way waits outside the command queue, so that the calls after it do not
// wait for its parts; a later call keeps its place behind it only where the two may touch the same
// thing and one of them may change it (and so behind the calls held for it, in turn).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_queue.h"

namespace vellix::core {

// What a call may read or change: files and folders by their absolute paths, lexically normal (a
// folder stands for everything below it too), and the host's own records by name ("journal",
// "journal/<key>" for one document's entry, "settings", "session"). A command this table does not
// know may change anything.
struct CallScope {
  bool everything = false;
  std::vector<std::string> places;
  bool changes = true;  // false: it only reads them
  // Calls of one superseding lane (command_queue.h) keep their order whatever they touch: the
  // newest is the one answered.
  std::string lane;
};

// The scope of command `name` whose arguments are the JSON object `args`, but for the string
// under `posted_key` (empty for none), which is not in `args`. Arguments the command will refuse
// (a relative path) touch nothing; ones that cannot be read here may touch anything.
CallScope scope_of(std::string_view name, std::string_view args, std::string_view posted_key = {});

// Whether two calls must run in the order they were sent: they may touch the same thing, and one
// of them may change it (two reads give the same answers in either order), or they share a lane.
bool conflict(const CallScope& a, const CallScope& b);

// Calls on their way to the command queue. Each joins it once its arguments are complete and
// every call sent before it that it conflicts with has joined; the queue runs them in the order
// they joined, so any two that conflict run in the order sent. Main thread only.
class CallGate {
 public:
  // Puts the call in the queue (called once, from here).
  using Join = std::function<void()>;

  CallGate() = default;
  // The page is gone with its window: every call still here joins the queue, in order, so that
  // what the page asked for is done (one whose text does not come fails there, as before).
  ~CallGate();
  CallGate(const CallGate&) = delete;
  CallGate& operator=(const CallGate&) = delete;

  bool empty() const { return calls_.empty(); }

  // A call, complete or not; it joins the queue at once if it may. Answers its number for ready().
  std::uint64_t add(CallScope scope, CallOrigin origin, bool complete, Join join);
  // The arguments of call `number` are complete (or failed, which its command then reports).
  void ready(std::uint64_t number);
  // Lets go of the droppable calls of pages before `page`, here unrun: their replies answer that
  // they were dropped. The calls they held back then go on.
  void drop_calls_before(std::uint64_t page);

 private:
  struct Call {
    std::uint64_t number;
    CallScope scope;
    CallOrigin origin;
    bool complete;
    Join join;
  };
  void release();

  std::list<Call> calls_;
  std::uint64_t count_ = 0;
};

}  // namespace vellix::core
