// The parts of a call's long string argument, posted to the app's scheme under ids the page chose,
// while the call that names them travels on the message channel. The two travel separately, so
// either may come first: a part that comes before its call is held for it, and the call's parts
// are held until its command takes them, in order. The call is told once all of them are here (or
// it failed), so that it can wait for them outside the command queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/text_parts.h"

namespace vellix::core {

// What a command hears when a part of its call does not come (or was refused on its way).
inline constexpr std::string_view kArgumentsLostMessage = "the call's arguments did not reach the host";

// A part's id: 32 lowercase hex digits, as the page makes them.
bool is_part_id(std::string_view id);

// A call's parts as its command reads them, in order.
class ArrivingParts : public files::TextParts {
 public:
  // Whether every part is here or the call has failed: reading then never waits.
  virtual bool complete() const = 0;
  // Calls `done` once, on whichever thread brings that about (at once, on this one, if it already
  // holds), and never once the call has ended otherwise. One at a time: a later one replaces it.
  virtual void when_complete(std::function<void()> done) = 0;
};

class UploadParts {
 public:
  using Clock = std::chrono::steady_clock;
  struct Limits {
    // Parts held together, whether waiting for their call or for their command to take them.
    std::size_t max_bytes;
    // A part no call names is dropped after this long, and so is the memory of a finished call's ids.
    Clock::duration lifetime;
    // A call still missing a part fails when none of its parts came for this long, whether its
    // command reads yet or not.
    Clock::duration wait;
  };
  static Limits default_limits();

  explicit UploadParts(Limits limits = default_limits());
  ~UploadParts();
  UploadParts(const UploadParts&) = delete;
  UploadParts& operator=(const UploadParts&) = delete;

  enum class Arrival {
    Kept,     // held for its call, or handed to it
    Dropped,  // its call already ended (failed, or read its text): nothing is kept
    Refused,  // over the bound, or an id that already came: its call, if any, fails
  };
  // A part posted under `id`. Any thread.
  Arrival deliver(std::string_view id, std::string bytes);
  // A part whose body could not be read: its call, if any, fails. Any thread.
  void lost(std::string_view id);

  // A call naming its parts in order. Those already here are taken over; the rest go to it as they
  // come. Its command reads them from the answer (on any one thread); once that ends (read to the
  // end, failed, or let go), the call's parts still to come are dropped on arrival.
  std::unique_ptr<ArrivingParts> expect(std::vector<std::string> ids);

  // Whole arguments posted before their call, under a token the host chose: held like a part.
  std::optional<std::string> hold(std::string bytes);
  std::optional<std::string> take(std::string_view token);

  // Drops what outlived its lifetime (also done at every arrival and call).
  void prune();
  // Ends every call still missing a part with an error, at once: the page that was to post them is
  // gone. A call whose parts have all come is left to its command. Later calls are taken as before.
  void end_waiting_calls();
  // The same, and parts and calls coming after it are refused: the host is closing.
  void close();
  // Bytes held now, in calls or waiting for one.
  std::size_t held_bytes() const;

 private:
  struct State;
  class CallParts;
  void watch(std::stop_token stop);
  std::shared_ptr<State> state_;
  // Fails the calls whose wait is out: nobody need be reading them for that.
  std::jthread watcher_;
};

// The process's parts, shared by the scheme that receives them and the bridge that takes calls.
UploadParts& upload_parts();

}  // namespace vellix::core
