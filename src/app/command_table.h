// The command bridge's dispatcher: the fixed table of host commands the page may call by name.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/app_description.h"

namespace vellix::app {

struct CommandReply {
  // Value: `payload` is the result as JSON text. Text: the result is a string, and `payload` is
  // that string itself (not JSON-quoted), so a large file's text crosses the bridge without being
  // escaped and parsed again. Error: `payload` is the plain error message.
  enum class Kind { NotHandled, Value, Text, Error };
  Kind kind;
  std::string payload;
};

// Runs the command `name` with `args_json` (the arguments object as JSON text). A name that is not
// in the table yields NotHandled; the shell then rejects the call itself. A command that can be
// superseded ends early once `stop` is requested, and then answers kSuperseded.
CommandReply dispatch_command(const AppHandle& app, std::string_view name, std::string_view args_json,
                              std::stop_token stop = {});

// The answer of a search that a newer search made useless. An error rather than the hits found so
// far, which would read as the complete answer.
inline constexpr std::string_view kSearchSuperseded = "search superseded by a newer search";

// The lane of calls that a newer call of the same lane supersedes; empty for every other command.
std::string_view superseding_lane(std::string_view name);

bool is_command_name(std::string_view name);

// Bulk uploads, whose body is not JSON: "recovery_save" takes one line of JSON with the key, path,
// name and language, a newline, then the document's text as it is. The body is checked at once;
// its effect is handed to `defer`, which runs it in its turn among the commands (by default, now).
using Deferred = std::function<void(std::function<void()> effect)>;
CommandReply dispatch_upload(const AppHandle& app, std::string_view name, std::string body,
                             const Deferred& defer = {});

}  // namespace vellix::app
