#include "core/host_calls.h"

#include <utility>

#include "core/reply_pickup.h"

namespace vellix::core {

std::string_view PostedStringArguments::json() const {
  if (!joined_) {
    auto text = files::join_parts(*parts_);
    joined_.emplace(text ? Result<std::string>(with_posted_string(others_, key_, text.value())) : Result<std::string>(fail(text.error())));
  }
  return joined_->ok() ? std::string_view(joined_->value()) : std::string_view();
}

std::optional<std::string> PostedStringArguments::lost() const {
  if (joined_ && !joined_->ok()) return joined_->error();
  return std::nullopt;
}

namespace {

// One command on its way through the command thread, with the answer on its way back.
struct QueuedCall {
  std::string name;
  std::unique_ptr<CallArguments> args;
  std::unique_ptr<PendingReply> reply;
  app::CommandReply result{app::CommandReply::Kind::NotHandled, {}};
};

// The journal's calls carry the text a page had not saved: they run even once the page has gone.
bool droppable(std::string_view name) { return !name.starts_with("recovery_"); }

void queue_command(const Host& host, std::shared_ptr<QueuedCall> call) {
  std::string lane(app::superseding_lane(call->name));
  const CallOrigin origin{host.page, droppable(call->name)};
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
      std::move(lane), origin);
}

}  // namespace

void route_call(const Host& host, std::string name, std::unique_ptr<CallArguments> args,
                std::unique_ptr<PendingReply> reply) {
  const std::string_view command = name;
  if (command.substr(0, 6) == "shell.") {
    // Shell services answer on this thread at once, beside the queued commands: the page awaits
    // the commands whose effects a service depends on, and the unsaved-work flag and the close
    // guard must not wait behind a long search.
    if (app::is_granted_shell_service(command) && args->arrives_later()) {
      // A long text (a large copy to the clipboard) may still be on its way: it is awaited on the
      // command thread, and the service then runs here as any other.
      std::shared_ptr<CallArguments> waiting(std::move(args));
      auto pending = std::make_shared<std::unique_ptr<PendingReply>>(std::move(reply));
      host.commands->submit([host, name = std::move(name), waiting, pending](std::stop_token) mutable {
        static_cast<void>(waiting->json());
        // Every reference goes to the main thread, where the reply lives and ends.
        host.main->post([host, name = std::move(name), waiting = std::move(waiting), pending = std::move(pending)] {
          std::unique_ptr<PendingReply> reply = std::move(*pending);
          if (auto lost = waiting->lost()) return reply->error(*lost);
          run_shell_service(*host.shell, name, waiting->json(), std::move(reply));
        });
      });
    } else if (app::is_granted_shell_service(command)) {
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

void page_gone(Host& host) {
  host.page += 1;
  // Let go here, on the main thread, where the calls' replies live.
  static_cast<void>(host.commands->drop_calls_before(host.page));
}

}  // namespace vellix::core
