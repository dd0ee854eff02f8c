#include "core/host_calls.h"

#include <utility>

#include "app/bridge_contract.h"
#include "core/reply_pickup.h"

namespace vellix::core {

std::string_view PostedStringArguments::json() const {
  if (!joined_) {
    auto text = files::join_parts(*parts_);
    joined_.emplace(text ? Result<std::string>(with_posted_string(others_, key_, text.value()))
                         : Result<std::string>(fail(text.error())));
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
bool droppable(std::string_view name) {
  for (const auto& command : app::contract::kCommands) {
    if (command.name == name) return command.dropped_with_page;
  }
  return true;
}

// The command's work for the queue.
CommandQueue::Work command_work(const Host& host, std::shared_ptr<QueuedCall> call) {
  const CommandHandler* handler = host.on_command;
  MainThread* main = host.main;
  return [call = std::move(call), handler, main](std::stop_token stop) mutable {
    // Each piece is copied and answered on the main thread, where the reply lives; every
    // reference to the call is let go there, so the reply never ends on this thread.
    const app::AnswerSoFar so_far = [&call, main](std::string_view piece, std::size_t open) {
      main->post([call, piece = std::string(piece), open] { call->reply->tree_part(piece, open); });
    };
    call->result = (*handler)(call->name, call->args->command_arguments(), std::move(stop), so_far);
    // The reply is handed back whole to the main thread, which answers and releases it.
    main->post([call = std::move(call)] { answer_command(*call->reply, std::move(call->result), call->name); });
  };
}

// A shell service whose long text was still on its way: the text is joined on the command thread
// and the service then runs on the main thread as any other.
CommandQueue::Work late_service_work(const Host& host, std::string name, std::shared_ptr<CallArguments> args,
                                     std::shared_ptr<std::unique_ptr<PendingReply>> pending) {
  ShellServices* shell = host.shell;
  MainThread* main = host.main;
  return [shell, main, name = std::move(name), args = std::move(args),
          pending = std::move(pending)](std::stop_token) mutable {
    static_cast<void>(args->json());
    // Every reference goes to the main thread, where the reply lives and ends.
    main->post([shell, name = std::move(name), args = std::move(args), pending = std::move(pending)] {
      std::unique_ptr<PendingReply> reply = std::move(*pending);
      if (auto lost = args->lost()) return reply->error(*lost);
      run_shell_service(*shell, name, args->json(), std::move(reply));
    });
  };
}

// Queues `work` for a call of `name` whose arguments are `args`: at once when nothing need come
// first, else through the host's gate, once the arguments are complete and the calls before it
// that may touch what it touches have joined the queue.
void queue_call(const Host& host, std::string_view name, CallArguments& args, CommandQueue::Work work,
                CallOrigin origin) {
  std::string lane(app::superseding_lane(name));
  CommandQueue* commands = host.commands;
  auto join = [commands, work = std::move(work), lane, origin]() mutable {
    commands->submit(std::move(work), std::move(lane), origin);
  };
  CallGate& gate = *host.gate;
  const bool complete = args.complete();
  if (complete && gate.empty()) return join();
  // (The scope is read only here: most calls pass while nothing waits.)
  CallScope scope = scope_of(name, args.known_json(), args.key_to_come());
  scope.lane = std::move(lane);
  const std::uint64_t number = gate.add(std::move(scope), origin, complete, std::move(join));
  if (complete) return;
  // Told on the thread that brought the last part; the gate hears of it on the main thread.
  std::weak_ptr<CallGate> told = host.gate;
  MainThread* main = host.main;
  args.when_complete([told = std::move(told), main, number] {
    main->post([told, number] {
      if (auto gate = told.lock()) gate->ready(number);
    });
  });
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
      // A long text (a large copy to the clipboard) may still be on its way: it is awaited outside
      // the queue, joined on the command thread, and the service then runs here as any other.
      std::shared_ptr<CallArguments> waiting(std::move(args));
      auto pending = std::make_shared<std::unique_ptr<PendingReply>>(std::move(reply));
      CallArguments& known = *waiting;
      // (Not dropped with its page: a copy the user made still reaches the clipboard.)
      queue_call(host, command, known, late_service_work(host, name, waiting, std::move(pending)), CallOrigin{});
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
  CallArguments& known = *call->args;
  const std::string_view queued_name = call->name;
  const CallOrigin origin{host.page, droppable(queued_name)};
  queue_call(host, queued_name, known, command_work(host, std::move(call)), origin);
}

void page_gone(Host& host) {
  host.page += 1;
  // Let go here, on the main thread, where the calls' replies live.
  static_cast<void>(host.commands->drop_calls_before(host.page));
  host.gate->drop_calls_before(host.page);
}

}  // namespace vellix::core
