// The way of one page call through the host once the platform has received it from the page's
// bridge: shell services run at once on the main thread, commands queue for the command thread
// and their answers come back to the main thread.
#pragma once

#include <functional>
#include <memory>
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
};

class TextArguments final : public CallArguments {
 public:
  explicit TextArguments(std::string text) : text_(std::move(text)) {}
  std::string_view json() const override { return text_; }

 private:
  std::string text_;
};

// The arguments of a call whose one long string was posted alone, as its UTF-8 text in one or more
// parts in order, while the call carried the others as a JSON object's text. The parts are joined
// when the arguments are first read, on the command thread, not on the main thread that received
// them; a command takes the string as it is, while json() puts it back among the others.
class PostedStringArguments final : public CallArguments {
 public:
  PostedStringArguments(std::string others, std::string key, std::vector<std::string> parts)
      : others_(std::move(others)), key_(std::move(key)), parts_(std::move(parts)) {}
  std::string_view json() const override;
  app::CommandArguments command_arguments() override;

 private:
  void join_parts() const;

  std::string others_;
  std::string key_;
  mutable std::vector<std::string> parts_;
  mutable std::string text_;
  mutable std::string joined_;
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
};

// Routes one call from the application page's bridge (the platform has checked its origin and
// key). Main thread only. `reply` is answered once, possibly later and for commands always on the
// main thread; it is never touched on the command thread.
void route_call(const Host& host, std::string name, std::unique_ptr<CallArguments> args,
                std::unique_ptr<PendingReply> reply);

}  // namespace vellix::core
