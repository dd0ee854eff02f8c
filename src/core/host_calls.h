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
#include "core/command_queue.h"
#include "core/reply.h"
#include "core/shell_services.h"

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
// parts as they come, on the command thread; json() joins them and puts the string back among the
// others.
class PostedStringArguments final : public CallArguments {
 public:
  PostedStringArguments(std::string others, std::string key, std::vector<std::string> parts)
      : PostedStringArguments(std::move(others), std::move(key), std::make_unique<files::GivenParts>(std::move(parts))) {}
  PostedStringArguments(std::string others, std::string key, std::unique_ptr<files::TextParts> parts, bool later = false)
      : others_(std::move(others)), key_(std::move(key)), parts_(std::move(parts)), later_(later) {}
  std::string_view json() const override;
  app::CommandArguments command_arguments() override { return {others_, key_, parts_.get()}; }
  bool arrives_later() const override { return later_; }
  std::optional<std::string> lost() const override;

 private:
  std::string others_;
  std::string key_;
  std::unique_ptr<files::TextParts> parts_;
  bool later_;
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
};

// Routes one call from the application page's bridge (the platform has checked its origin and
// key). Main thread only. `reply` is answered once, possibly later and for commands always on the
// main thread; it is never touched on the command thread.
void route_call(const Host& host, std::string name, std::unique_ptr<CallArguments> args,
                std::unique_ptr<PendingReply> reply);

// A new page replaced the last one, or the last one's process ended: the calls the gone page left
// waiting in the queue are dropped unanswered, except the journal's, which keep its unsaved text
// for the next page. Main thread only.
void page_gone(Host& host);

}  // namespace vellix::core
