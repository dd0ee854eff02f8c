// Build-time tool: reads the bridge's one definition (contract/bridge.json), checks it, and writes
// what the host takes from it:
//   vellix_bridge_generator <bridge.json> <bridge_contract.h out> <command_rows.inc out>
// The header holds each command's decoded arguments, the declaration of the function that runs it,
// and the tables of lanes, call scopes, shell services and error codes; the rows (included by
// src/app/command_table.cpp) decode each command's arguments in the listed order and call its
// function. A fault in the definition fails the build with one line naming the entry.
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/generator/generated_source.h"

namespace {

using nlohmann::json;

using vellix::generator::Fault;
using vellix::generator::fault;
using vellix::generator::literal;

// Turns the bridge definition into two C++ texts in two stages. Generator::read checks the JSON
// tree and fills three lists (commands, services, error codes); header() and rows() then only
// format those lists, so read must have finished first. Both outputs derive struct and member
// names through the same helpers, which is what makes the rows fit the structs. A fault in the
// definition reaches main's catch before either file is written, so earlier outputs stay as they
// were.
const std::set<std::string> kCommandFields = {
    "$comment", "name", "args", "result", "lane", "scope", "streams", "dropped_with_page", "errors"};
const std::set<std::string> kServiceFields = {"$comment", "name", "args", "result", "tests_only", "errors"};
// Apart from "object", each type is also the name of the ArgReader method that rows() writes into
// the call, so a new type needs a method of that name or a mapping in rows().
const std::set<std::string> kCommandArgTypes = {"path", "string", "optional_string", "text", "object"};
const std::set<std::string> kServiceArgTypes = {"string", "text", "boolean"};

// Refusing unknown names catches misspellings: "stream" for "streams" would otherwise pass and
// leave the flag at its default.
void only_fields(const json& object, const std::set<std::string>& allowed, const std::string& where) {
  if (!object.is_object()) fault(where, "not an object");
  for (const auto& [name, value] : object.items()) {
    if (!allowed.contains(name)) fault(where, "unknown field \"" + name + "\"");
  }
}

std::string text_field(const json& object, const char* name, const std::string& where) {
  // The order of the tests matters: operator[] on a const json must not be asked for a missing
  // key, and get<std::string> throws on another type.
  if (!object.contains(name) || !object[name].is_string() || object[name].get<std::string>().empty()) {
    fault(where, std::string("\"") + name + "\" must be a non-empty text");
  }
  return object[name].get<std::string>();
}

// Only a missing field gives `otherwise`; one that is present but null is a fault, not a default.
bool flag_field(const json& object, const char* name, bool otherwise, const std::string& where) {
  if (!object.contains(name)) return otherwise;
  if (!object[name].is_boolean()) fault(where, std::string("\"") + name + "\" must be true or false");
  return object[name].get<bool>();
}

// "save_text_file" -> "SaveTextFileArgs".
std::string struct_name(const std::string& command) {
  std::string out;
  bool upper = true;
  for (char c : command) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // Only a to z are shifted, so a digit after an underscore stays as it is. In "save_text_file"
    // the s, t and f are raised and the underscores dropped.
    out += upper ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) : c;
    upper = false;
  }
  return out + "Args";
}

// "newPath" -> "new_path".
std::string member_name(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') {
      // The capital P of "newPath" becomes "_p". The JSON key keeps its own spelling, and only the
      // C++ member gets this one.
      out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

// Command and argument names go unquoted into the generated C++, so a space or a hyphen would
// break the build there rather than here. The dot is allowed for service names, which are written
// only as string literals.
bool is_identifier(const std::string& text, bool allow_dot) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    (allow_dot && c == '.');
    if (!ok) return false;
  }
  return true;
}

struct Arg {
  std::string name;
  std::string type;
};

// One checked entry of the definition. The defaults stand for fields left out: without a scope a
// command counts as touching everything and changing it, the widest reading, and an empty lane
// means no newer call supersedes it.
struct Command {
  std::string name;
  std::vector<Arg> args;
  bool streams = false;
  bool dropped_with_page = true;
  std::string lane;
  // Scope: "everything", "none", "paths" or "record".
  std::string scope = "everything";
  std::vector<std::string> scope_paths;
  std::string record;
  bool changes = true;
  std::vector<std::string> errors;  // the fixed texts it answers besides the common ones
};

// Holds the checked definition between reading and writing. The lists keep the definition's order,
// so tables and rows come out in the same order on each run and unchanged input gives unchanged
// text.
class Generator {
 public:
  void read(const json& root) {
    only_fields(root,
                {"$comment", "types", "imports", "error_codes", "argument_errors", "commands", "events",
                 "shell_services", "shell_errors"},
                "bridge");
    if (!root.contains("commands") || !root["commands"].is_array()) fault("bridge", "no \"commands\" list");
    // Shared by commands and services, so a name can stand only once across both lists.
    std::set<std::string> names;
    for (const json& entry : root["commands"]) {
      Command command = read_command(entry);
      if (!names.insert(command.name).second) fault("command \"" + command.name + "\"", "listed twice");
      commands_.push_back(std::move(command));
    }
    if (!root.contains("shell_services") || !root["shell_services"].is_array())
      fault("bridge", "no \"shell_services\" list");
    for (const json& entry : root["shell_services"]) {
      only_fields(entry, kServiceFields, "shell service");
      const std::string name = text_field(entry, "name", "shell service");
      const std::string where = "shell service \"" + name + "\"";
      if (!name.starts_with("shell.") || !is_identifier(name, true))
        fault(where, "a service's name begins with \"shell.\"");
      if (!names.insert(name).second) fault(where, "listed twice");
      const std::vector<Arg> args = read_args(entry, where, kServiceArgTypes);
      text_field(entry, "result", where);
      // The empty string can mark "none yet" because read_args refuses an argument with an empty
      // name. The key found goes into the service table as `text_key`.
      std::string text_key;
      for (const Arg& arg : args) {
        if (arg.type != "text") continue;
        if (!text_key.empty()) fault(where, "a service has at most one text argument");
        text_key = arg.name;
      }
      services_.push_back({name, !args.empty(), text_key});
    }
    if (root.contains("events")) {
      // Events are checked but not stored, so they add nothing to either output.
      for (const json& entry : root["events"]) {
        only_fields(entry, {"$comment", "name", "payload", "held_until_listened"}, "event");
        const std::string name = text_field(entry, "name", "event");
        text_field(entry, "payload", "event \"" + name + "\"");
      }
    }
    if (root.contains("error_codes")) {
      std::set<std::string> codes;
      // Codes must differ, but equal texts are not refused. The order is kept in kErrorCodes,
      // where error_code() returns the code of the first entry whose text matches.
      for (const json& entry : root["error_codes"]) {
        only_fields(entry, {"code", "text"}, "error code");
        const std::string code = text_field(entry, "code", "error code");
        if (!is_identifier(code, false)) fault("error code \"" + code + "\"", "a code is a lower-case identifier");
        if (!codes.insert(code).second) fault("error code \"" + code + "\"", "listed twice");
        codes_.emplace_back(code, text_field(entry, "text", "error code \"" + code + "\""));
      }
    }
  }

  std::string header() const {
    std::ostringstream out;
    out << "// Generated from contract/bridge.json by vellix_bridge_generator; edit the contract, not this.\n"
           "#pragma once\n\n#include <array>\n#include <string>\n#include <string_view>\n\n"
           "#include \"app/command_table.h\"\n#include \"files/text_parts.h\"\n\nnamespace vellix::app {\n\n";
    out << "// Each command's arguments as decoded, and the function that runs it once they are.\n";
    for (const Command& command : commands_) {
      out << "struct " << struct_name(command.name) << " {\n";
      for (const Arg& arg : command.args) {
        // The same condition stands in rows(), and the two must change together: this one makes
        // the member a pointer, the other assigns it the address of what reader.parts() returns.
        // Any other argument, a text of a command that does not stream included, is a std::string.
        if (arg.type == "text" && command.streams) {
          out << "  files::TextParts* " << member_name(arg.name) << " = nullptr;  // read as its parts come\n";
        } else {
          out << "  std::string " << member_name(arg.name) << ";\n";
        }
      }
      out << "};\nCommandReply run_" << command.name << "(" << struct_name(command.name)
          << " args, const CommandContext& context);\n";
    }
    out << "\nnamespace contract {\n\n";
    out << "struct ArgumentEntry {\n  std::string_view name;\n  std::string_view type;\n};\n";
    out << "struct CommandEntry {\n  std::string_view name;\n  const ArgumentEntry* args;\n  std::size_t arg_count;\n"
           "  std::string_view lane;  // empty: not superseded\n  bool dropped_with_page;\n"
           "  // What the command may touch: Everything (no scope given), Nothing, Paths (the arguments named\n"
           "  // in path_keys) or Record (`record`, where \"journal/<key>\" names an entry by its key argument).\n"
           "  enum class Scope { Everything, Nothing, Paths, Record } scope;\n"
           "  std::array<std::string_view, 2> path_keys;\n  std::string_view record;\n  bool changes;\n};\n\n";
    for (const Command& command : commands_) {
      out << "inline constexpr ArgumentEntry k" << struct_name(command.name) << "[] = {";
      for (const Arg& arg : command.args) out << "{" << literal(arg.name) << ", " << literal(arg.type) << "}, ";
      // The empty last entry keeps the array valid for a command without arguments, as C++ has no
      // arrays of length zero. The count written in kCommands leaves it out, so a command with two
      // arguments has three entries and an arg_count of 2.
      out << "{\"\", \"\"}};\n";
    }
    out << "\ninline constexpr CommandEntry kCommands[] = {\n";
    for (const Command& command : commands_) {
      // A scope word without a branch here would come out as Everything with no error, so a new
      // one needs its branch as well as its enumerator in the header text.
      const char* scope = command.scope == "none"     ? "Nothing"
                          : command.scope == "paths"  ? "Paths"
                          : command.scope == "record" ? "Record"
                                                      : "Everything";
      out << "    {" << literal(command.name) << ", k" << struct_name(command.name) << ", " << command.args.size()
          << ", " << literal(command.lane) << ", " << (command.dropped_with_page ? "true" : "false")
          << ", CommandEntry::Scope::" << scope << ", {";
      // Two slots are always written, to match path_keys. A command with one scope path gets an
      // empty second key, and one without paths gets two.
      for (std::size_t i = 0; i < 2; ++i) {
        out << (i ? ", " : "") << literal(i < command.scope_paths.size() ? command.scope_paths[i] : "");
      }
      out << "}, " << literal(command.record) << ", " << (command.changes ? "true" : "false") << "},\n";
    }
    out << "};\n\n// The shell services the page may call; `text_key` names the argument that is data (a NUL\n"
           "// character allowed), empty for none.\n"
           "struct ShellServiceEntry {\n  std::string_view name;\n  bool takes_arguments;\n  std::string_view "
           "text_key;\n};\n"
           "inline constexpr ShellServiceEntry kShellServices[] = {\n";
    for (const Service& service : services_) {
      out << "    {" << literal(service.name) << ", " << (service.takes_arguments ? "true" : "false") << ", "
          << literal(service.text_key) << "},\n";
    }
    out << "};\n\n// Errors that reach the page with a stable code beside their exact text.\n"
           "struct ErrorCode {\n  std::string_view code;\n  std::string_view text;\n};\n"
           "inline constexpr ErrorCode kErrorCodes[] = {\n";
    for (const auto& [code, text] : codes_) out << "    {" << literal(code) << ", " << literal(text) << "},\n";
    out << "};\n\n// The fixed error texts each command answers besides the argument errors and the system's.\n"
           "struct CommandError {\n  std::string_view command;\n  std::string_view text;\n};\n"
           "inline constexpr CommandError kCommandErrors[] = {\n";
    for (const Command& command : commands_) {
      for (const std::string& text : command.errors)
        out << "    {" << literal(command.name) << ", " << literal(text) << "},\n";
    }
    out << "};\n\n}  // namespace contract\n}  // namespace vellix::app\n";
    return out.str();
  }

  // Each row is an initializer for CommandRow: name, function, streams. The lambda captures
  // nothing, which lets it convert to the plain function pointer Handler. The rows use ArgReader,
  // so they compile only where that class is visible.
  std::string rows() const {
    std::ostringstream out;
    out << "// Generated from contract/bridge.json by vellix_bridge_generator; edit the contract, not this.\n"
           "// Each row decodes its command's arguments in order and, unless one is faulty, runs it.\n";
    for (const Command& command : commands_) {
      out << "{" << literal(command.name) << ",\n [](ArgReader& reader, const CommandContext& context) {\n"
          << "   " << struct_name(command.name) << " args;\n";
      for (const Arg& arg : command.args) {
        const std::string member = member_name(arg.name);
        if (arg.type == "text" && command.streams) {
          // The pointer leads into the ArgReader, which dispatch_command keeps alive until the
          // command returns. Posted parts are checked for UTF-8 only as they are read, so bad
          // bytes show up in next() while the command runs, not in the failed() test below.
          out << "   args." << member << " = &reader.parts(" << literal(arg.name) << ");\n";
        } else {
          // An argument "newPath" of type "path" gives args.new_path = reader.path("newPath"),
          // while type "object" calls object_text.
          const std::string reader_call = arg.type == "object" ? "object_text" : arg.type;
          out << "   args." << member << " = reader." << reader_call << "(" << literal(arg.name) << ");\n";
        }
      }
      // One test after all arguments is enough: ArgReader keeps its first error and gives empty
      // values from then on. The order of the arguments in the definition thus decides which fault
      // is reported.
      out << "   if (reader.failed()) return reader.failure();\n"
          << "   return run_" << command.name << "(std::move(args), context);\n }, "
          << (command.streams ? "true" : "false") << "},\n";
    }
    return out.str();
  }

 private:
  // The order of the list is kept, since it becomes the order of decoding. The caller passes the
  // permitted types because commands and services accept different ones.
  std::vector<Arg> read_args(const json& entry, const std::string& where, const std::set<std::string>& types) {
    if (!entry.contains("args") || !entry["args"].is_array()) fault(where, "no \"args\" list");
    std::vector<Arg> args;
    std::set<std::string> seen;
    for (const json& item : entry["args"]) {
      only_fields(item, {"name", "type", "optional"}, where + " argument");
      Arg arg{text_field(item, "name", where + " argument"), text_field(item, "type", where + " argument")};
      const std::string at = where + " argument \"" + arg.name + "\"";
      if (!is_identifier(arg.name, false)) fault(at, "not a name");
      if (!types.contains(arg.type)) fault(at, "unknown type \"" + arg.type + "\"");
      if (!seen.insert(arg.name).second) fault(at, "listed twice");
      args.push_back(std::move(arg));
    }
    return args;
  }

  Command read_command(const json& entry) {
    only_fields(entry, kCommandFields, "command");
    Command command;
    command.name = text_field(entry, "name", "command");
    const std::string where = "command \"" + command.name + "\"";
    // The whole prefix "shell" is refused, with or without a dot, which keeps commands apart from
    // the services, whose names must begin with "shell.".
    if (!is_identifier(command.name, false) || command.name.starts_with("shell")) fault(where, "not a command name");
    command.args = read_args(entry, where, kCommandArgTypes);
    text_field(entry, "result", where);
    // The list must be present even for a command with no fixed errors of its own, which then says
    // so with an empty one.
    if (!entry.contains("errors") || !entry["errors"].is_array()) fault(where, "no \"errors\" list");
    for (const json& error : entry["errors"]) {
      if (!error.is_string() || error.get<std::string>().empty()) fault(where, "an error is a non-empty text");
      command.errors.push_back(error.get<std::string>());
    }
    command.streams = flag_field(entry, "streams", false, where);
    command.dropped_with_page = flag_field(entry, "dropped_with_page", true, where);
    if (command.streams) {
      std::size_t texts = 0;
      for (const Arg& arg : command.args) texts += arg.type == "text";
      // More than one would not work: ArgReader has a single slot for each kind of parts, so a
      // second parts() call could replace the object the first pointer leads to.
      if (texts != 1) fault(where, "a command that streams has exactly one text argument");
    }
    // A lane that is given must not be empty, because the empty text is what the table uses for a
    // command that is not superseded.
    if (entry.contains("lane")) command.lane = text_field(entry, "lane", where);
    // Comes after the arguments are read, since read_scope looks up in command.args the names a
    // scope refers to.
    if (entry.contains("scope")) read_scope(entry["scope"], where, command);
    return command;
  }

  static void read_scope(const json& scope, const std::string& where, Command& command) {
    // The text "none" is the only scope that is not an object. Any other text fails in only_fields
    // as "not an object".
    if (scope == "none") {
      command.scope = "none";
      return;
    }
    only_fields(scope, {"paths", "record", "changes"}, where + " scope");
    if (!scope.contains("changes") || !scope["changes"].is_boolean())
      fault(where + " scope", "\"changes\" must be true or false");
    command.changes = scope["changes"].get<bool>();
    // Equal answers mean that both are there or neither is, and both cases are faults. Past this
    // line exactly one is present, so the code after the record branch can read "paths" without
    // asking.
    if (scope.contains("paths") == scope.contains("record")) fault(where + " scope", "either \"paths\" or \"record\"");
    if (scope.contains("record")) {
      command.scope = "record";
      command.record = text_field(scope, "record", where + " scope");
      // The placeholder is filled from the call's own argument, so that argument must be named
      // exactly "key" and have type "string"; an optional_string is refused. A record without this
      // ending needs no argument.
      if (command.record.ends_with("/<key>")) {
        bool has_key = false;
        for (const Arg& arg : command.args) has_key = has_key || (arg.name == "key" && arg.type == "string");
        if (!has_key) fault(where + " scope", "a record named by <key> needs a string argument \"key\"");
      }
      return;
    }
    command.scope = "paths";
    // The upper limit is the size of path_keys in the generated CommandEntry. Allowing a third
    // path means changing that array and the loop that fills it too.
    if (!scope["paths"].is_array() || scope["paths"].empty() || scope["paths"].size() > 2) {
      fault(where + " scope", "\"paths\" names one or two arguments");
    }
    for (const json& key : scope["paths"]) {
      // An entry that is not a text becomes the empty name, which matches no argument, so it ends
      // in the fault below.
      const std::string name = key.is_string() ? key.get<std::string>() : std::string();
      bool found = false;
      for (const Arg& arg : command.args) found = found || (arg.name == name && arg.type == "path");
      if (!found) fault(where + " scope", "\"" + name + "\" is no path argument");
      command.scope_paths.push_back(name);
    }
  }

  std::vector<Command> commands_;
  struct Service {
    std::string name;
    bool takes_arguments;
    std::string text_key;
  };
  std::vector<Service> services_;
  std::vector<std::pair<std::string, std::string>> codes_;
};

bool write_if_changed(const std::string& path, const std::string& text) {
  // Left alone when unchanged, so that what includes it is not rebuilt.
  std::ifstream old(path, std::ios::binary);
  // A file that cannot be opened, as before the first build, counts as different and is written.
  if (old) {
    std::ostringstream existing;
    existing << old.rdbuf();
    if (existing.str() == text) return true;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own name counts, so three paths make 4. A wrong call returns 2, and failures in
  // the work itself return 1.
  if (argc != 4) {
    std::cerr << "usage: vellix_bridge_generator <bridge.json> <bridge_contract.h> <command_rows.inc>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  try {
    const json root = json::parse(in);
    Generator generator;
    generator.read(root);
    // The header goes first, and if it cannot be written the rows are not tried. Both are built
    // from the one finished read, so they describe the same commands.
    if (!write_if_changed(argv[2], generator.header()) || !write_if_changed(argv[3], generator.rows())) {
      std::cerr << "the generated files cannot be written\n";
      return 1;
    }
  } catch (const Fault& problem) {
    std::cerr << argv[1] << ": " << problem.message << "\n";
    return 1;
  } catch (const json::exception& error) {
    // Takes what the JSON library throws itself, such as a syntax error in the definition; the
    // checks made here arrive as Fault above.
    std::cerr << argv[1] << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
