// The command bridge's dispatcher: the fixed table of host commands the page may call by name.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/app_description.h"
#include "files/text_parts.h"

namespace vellix::app {

struct CommandReply {
  // Value: `payload` is the result as JSON text. Text: the result is a string, and `payload` is
  // that string itself (not JSON-quoted), so a large file's text crosses the bridge without being
  // escaped and parsed again. Error: `payload` is the plain error message.
  enum class Kind { NotHandled, Value, Text, Error };
  Kind kind;
  std::string payload;
};

// Takes, while a command runs, leading pieces of the JSON text of the Value it is going to answer,
// in order, so that they can be on their way before it ends. The command may still answer
// otherwise (an error) after giving pieces. Empty where nobody takes them. Only a tree of nodes
// whose last member, "children", is the array of their child nodes is given so: each piece ends
// between two nodes, inside the children of `open` nodes (the top one counted), which lets each
// piece be read as it comes.
using AnswerSoFar = std::function<void(std::string_view piece, std::size_t open)>;

// A call's arguments: an object's JSON text and, for a call whose one long string came apart from
// the others as its own UTF-8 text, that string under `posted_key`, in parts that may still be on
// their way. A document thus reaches its command without being escaped into JSON and parsed out of
// it again, and a save writes its first parts while later ones travel. The command reads them.
struct CommandArguments {
  std::string_view json;
  std::string_view posted_key;
  files::TextParts* posted = nullptr;  // null: every argument is in `json`
};

// What a command's function is given besides its decoded arguments (app/bridge_contract.h, generated
// from contract/bridge.json, declares one function per command).
struct CommandContext {
  std::string_view name;
  const AppHandle& app;
  std::stop_token stop;
  const AnswerSoFar& so_far;
};

// The refusal of argument `key` of the command, for a fault found after decoding, in the words a
// decoding fault has.
CommandReply invalid_argument(const CommandContext& context, std::string_view key, const std::string& problem);

// The stable code the page reads beside an error text, or empty for an error without one.
std::string_view error_code(std::string_view text);

// Runs the command `name` with `args_json` (the arguments object as JSON text). A name that is not
// in the table yields NotHandled; the shell then rejects the call itself. A command that can be
// superseded ends early once `stop` is requested, and then answers kSuperseded. A command with a
// large answer may give its text to `so_far` as it goes (list_dir does).
CommandReply dispatch_command(const AppHandle& app, std::string_view name, std::string_view args_json,
                              std::stop_token stop = {}, const AnswerSoFar& so_far = {});
// The same with a posted string beside the JSON: it reads as if it were a string member of the
// object (one that is not UTF-8 makes the arguments unreadable, as it would in JSON).
CommandReply dispatch_command(const AppHandle& app, std::string_view name, CommandArguments args,
                              std::stop_token stop = {}, const AnswerSoFar& so_far = {});

// The answer of a search that a newer search made useless. An error rather than the hits found so
// far, which would read as the complete answer.
inline constexpr std::string_view kSearchSuperseded = "search superseded by a newer search";

// The lane of calls that a newer call of the same lane supersedes; empty for every other command.
std::string_view superseding_lane(std::string_view name);

bool is_command_name(std::string_view name);

}  // namespace vellix::app
