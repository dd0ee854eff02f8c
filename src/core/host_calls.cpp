#include "core/host_calls.h"

#include <utility>

#include "core/reply_pickup.h"

namespace vellix::core {

void PostedStringArguments::join_parts() const {
  if (parts_.empty()) return;
  if (parts_.size() == 1) {
    text_ = std::move(parts_.front());
  } else {
    std::size_t size = 0;
    for (const std::string& part : parts_) size += part.size();
    text_.reserve(size);
    for (std::string& part : parts_) {
      text_.append(part);
      std::string().swap(part);
    }
  }
  parts_.clear();
}

std::string_view PostedStringArguments::json() const {
  if (joined_.empty()) {
    join_parts();
    joined_ = with_posted_string(others_, key_, text_);
    std::string().swap(text_);
  }
  return joined_;
}

app::CommandArguments PostedStringArguments::command_arguments() {
  join_parts();
  return {others_, key_, &text_};
}


namespace {

// One command on its way through the command thread, with the answer on its way back.
struct QueuedCall {
  std::string name;
  std::unique_ptr<CallArguments> args;
  std::unique_ptr<PendingReply> reply;
  app::CommandReply result{app::CommandReply::Kind::NotHandled, {}};
};

void queue_command(const Host& host, std::shared_ptr<QueuedCall> call) {
  std::string lane(app::superseding_lane(call->name));
  const CommandHandler* handler = host.on_command;
  MainThread* main = host.main;
  host.commands->submit(
      [call = std::move(call), handler, main](std::stop_token stop) mutable {
        // Each piece is copied and answered on the main thread, where the reply lives; every
        // reference to the call is let go there, so the reply never ends on this thread.
        const app::AnswerSoFar so_far = [&call, main](std::string_view piece, std::size_t open) {
          main->post([call, piece = std::string(piece), open] { call->reply->tree_part(piece, open); });
        };
        call->result = (*handler)(call->name, call->args->command_arguments(), std::move(stop), so_far);
        // The reply is handed back whole to the main thread, which answers and releases it.
        main->post([call = std::move(call)] { answer_command(*call->reply, std::move(call->result), call->name); });
      },
      std::move(lane));
}

}  // namespace

void route_call(const Host& host, std::string name, std::unique_ptr<CallArguments> args,
                std::unique_ptr<PendingReply> reply) {
  const std::string_view command = name;
  if (command.substr(0, 6) == "shell.") {
    // Shell services answer on this thread at once, beside the queued commands: the page awaits
    // the commands whose effects a service depends on, and the unsaved-work flag and the close
    // guard must not wait behind a long search.
    if (app::is_granted_shell_service(command)) {
      run_shell_service(*host.shell, command, args->json(), std::move(reply));  // answers, possibly later
    } else {
      reply->error("shell service `" + std::string(command) + "` is not allowed for this page");
    }
    return;
  }
  auto call = std::make_shared<QueuedCall>();
  call->name = std::move(name);
  call->args = std::move(args);
  call->reply = std::move(reply);
  queue_command(host, std::move(call));
}

}  // namespace vellix::core
