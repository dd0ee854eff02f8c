// The reply protocol: every page call is answered once, as [tag, body] with tag "v" (JSON text),
// "s" (a string result as it is) or "e" (an error text, followed by its code from
// contract/bridge.json where it has one: ["e", text, code]), or, for a large answer, as
// ["f", token, kind], where the page fetches the body once from the app's own scheme by `token`, or
// (where the platform can hand the body straight to the page's bridge) as ["h", call id] once the
// page has taken it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vellix::app {
struct CommandReply;
}

namespace vellix::core {

// Where the platform hands one answer to the page call it belongs to. Called on the main thread,
// at most once per call.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  // [tag, body] with tag "v", "s" or "e".
  virtual void answer(std::string_view tag, std::string_view body) = 0;
  // ["e", message, code]; ["e", message] where `code` is empty. A sink that has no room for the
  // code answers the message alone.
  virtual void answer_error(std::string_view message, std::string_view code) {
    static_cast<void>(code);
    answer("e", message);
  }
  // ["f", token, kind] with kind "v" or "s".
  virtual void answer_by_pickup(std::string_view token, std::string_view kind) = 0;
  // A large answer (kind "v" or "s"). A platform with a quicker road for bulk text overrides this;
  // by default the body is held for pickup.
  virtual void answer_large(std::string_view kind, std::string body, const char* content_type);
  // A leading piece of the JSON text of a tree value that is still being made (app::AnswerSoFar),
  // for a platform that can start handing it over; the whole text, or an error, is answered later
  // all the same. Ignored by default.
  virtual void tree_part(std::string_view /*piece*/, std::size_t /*open*/) {}
};

// The answer to one page call; it may be given after the call's handler returned (dialogs).
// Main thread only. One that is dropped unanswered answers "the call was dropped".
class PendingReply {
 public:
  explicit PendingReply(std::unique_ptr<ReplySink> sink) : sink_(std::move(sink)) {}
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void value(std::string json);
  // The next leading piece of the JSON text of the tree value this call is going to be answered
  // with (or an error after all), ending inside `open` nodes. Nothing once the call is answered.
  void tree_part(std::string_view piece, std::size_t open);
  void text(std::string text);
  void error(std::string_view message);

 private:
  void send(const char* tag, std::string_view body);
  // Large bodies are fetched by the page over the scheme.
  void send_by_pickup(const char* kind, std::string body, const char* content_type);
  std::unique_ptr<ReplySink> sink_;
  bool answered_ = false;
};

// Answers a command's call with its result; `name` is the command's name as the page sent it.
void answer_command(PendingReply& reply, app::CommandReply result, std::string_view name);

}  // namespace vellix::core
