// The way of one page call through the host once the platform has received it from the page's
// bridge: shell services run at once on the main thread, commands queue for the command thread
// and their answers come back to the main thread.
#pragma once

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "core/call_order.h"
#include "core/command_queue.h"
#include "core/reply.h"
#include "core/shell_services.h"
#include "core/upload_parts.h"

namespace vellix::core {

// Runs one command on the command thread; `stop` is requested when a newer call supersedes it, and
// `so_far` takes leading pieces of its answer's text while it runs (app::AnswerSoFar).
using CommandHandler = std::function<app::CommandReply(std::string_view name, app::CommandArguments args,
                                                       std::stop_token stop, const app::AnswerSoFar& so_far)>;

// A call's arguments object as JSON text, held in whatever buffer the platform received it in, so
// that large arguments are not copied on their way to the command.
class CallArguments {
 public:
  virtual ~CallArguments() = default;
  virtual std::string_view json() const = 0;
  // As a command reads them, on the command thread.
  virtual app::CommandArguments command_arguments() { return {json(), {}, nullptr}; }
  // Whether part of them may still be on its way: json() then waits for it, which only the command
  // thread may do (the window's thread receives the parts).
  virtual bool arrives_later() const { return false; }
  // Whether all of them are here (or part of them failed to come): json() then never waits.
  virtual bool complete() const { return true; }
  // Calls `done` once, on any thread, when they are complete (at once if they are).
  virtual void when_complete(std::function<void()> done) { done(); }
  // The arguments known before they are complete, as a JSON object's text, and the key of the one
  // still to come (empty for none).
  virtual std::string_view known_json() const { return json(); }
  virtual std::string_view key_to_come() const { return {}; }
  // Why json() is not the arguments: part of them did not come.
  virtual std::optional<std::string> lost() const { return std::nullopt; }
};

class TextArguments final : public CallArguments {
 public:
  explicit TextArguments(std::string text) : text_(std::move(text)) {}
  std::string_view json() const override { return text_; }

 private:
  std::string text_;
};

// The arguments of a call whose one long string was posted alone, as its UTF-8 text in one or more
// parts in order, while the call carried the others as a JSON object's text. A command reads the
// parts in order, on the command thread; json() joins them and puts the string back among the
// others.
class PostedStringArguments final : public CallArguments {
 public:
  PostedStringArguments(std::string others, std::string key, std::vector<std::string> parts)
      : others_(std::move(others)),
        key_(std::move(key)),
        parts_(std::make_unique<files::GivenParts>(std::move(parts))) {}
  // Parts that may still be on their way.
  PostedStringArguments(std::string others, std::string key, std::unique_ptr<ArrivingParts> parts)
      : others_(std::move(others)), key_(std::move(key)), arriving_(parts.get()), parts_(std::move(parts)) {}
  std::string_view json() const override;
  app::CommandArguments command_arguments() override { return {others_, key_, parts_.get()}; }
  bool arrives_later() const override { return arriving_ != nullptr; }
  bool complete() const override { return arriving_ == nullptr || arriving_->complete(); }
  void when_complete(std::function<void()> done) override {
    if (arriving_ == nullptr) return done();
    arriving_->when_complete(std::move(done));
  }
  std::string_view known_json() const override { return others_; }
  std::string_view key_to_come() const override { return key_; }
  std::optional<std::string> lost() const override;

 private:
  std::string others_;
  std::string key_;
  ArrivingParts* arriving_ = nullptr;  // parts_, where its parts may still be on their way
  std::unique_ptr<files::TextParts> parts_;
  mutable std::optional<Result<std::string>> joined_;
};

// The platform's main loop.
class MainThread {
 public:
  virtual ~MainThread() = default;
  // Runs `work` on the main thread on a later turn of its loop, never inside this call, and
  // releases it there. Callable from any thread.
  virtual void post(std::function<void()> work) = 0;
};

struct Host {
  CommandQueue* commands = nullptr;
  const CommandHandler* on_command = nullptr;
  MainThread* main = nullptr;
  ShellServices* shell = nullptr;
  // The page the calls come from now; counted up each time a new page replaces the last one.
  std::uint64_t page = 0;
  // Calls waiting for their arguments, and those that must run after them (shared by copies).
  std::shared_ptr<CallGate> gate = std::make_shared<CallGate>();
};

// Routes one call from the application page's bridge (the platform has checked its origin and
// key). Main thread only. `reply` is answered once, possibly later and for commands always on the
// main thread; it is never touched on the command thread. A call whose arguments are still on
// their way joins the command queue once they are all here; until then the page's later calls
// that may touch what it touches wait behind it, and the others go ahead.
void route_call(const Host& host, std::string name, std::unique_ptr<CallArguments> args,
                std::unique_ptr<PendingReply> reply);

// A new page replaced the last one, or the last one's process ended: the calls the gone page left
// waiting, in the queue or for their arguments, are dropped unanswered, except the journal's,
// which keep its unsaved text for the next page. Main thread only.
void page_gone(Host& host);

}  // namespace vellix::core
