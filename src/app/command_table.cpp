#include "app/command_table.h"

#include <functional>
#include <optional>
#include <utility>

#include <simdjson.h>

#include "app/json_text.h"
#include "files/read_text_file.h"

namespace vellix::app {

namespace {

// Decodes the arguments object key by key in table order. After the first missing or ill-typed
// argument it stops examining the rest and remembers the error for the whole call.
class ArgReader {
 public:
  ArgReader(std::string_view command, std::string_view args_json) : command_(command) {
    simdjson::padded_string padded(args_json);
    if (parser_.parse(padded).get(document_) != simdjson::SUCCESS || !document_.is_object()) {
      document_ = simdjson::dom::element();  // treated as an empty object
    }
  }

  std::string string(std::string_view key) {
    auto value = lookup(key);
    if (!value) return {};
    std::string_view text;
    if (value->get_string().get(text) != simdjson::SUCCESS) {
      reject(key, std::string("expected a string, got ") + type_name(*value));
      return {};
    }
    return std::string(text);
  }

  // The raw JSON text of an object argument, for records with their own strict reader.
  std::string object_text(std::string_view key) {
    auto value = lookup(key);
    if (!value) return {};
    if (!value->is_object()) {
      reject(key, std::string("expected an object, got ") + type_name(*value));
      return {};
    }
    return simdjson::minify(*value);
  }

  void reject(std::string_view key, const std::string& problem) {
    if (error_) return;
    error_ = "invalid argument `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + problem;
  }

  bool failed() const { return error_.has_value(); }
  CommandReply failure() const { return {CommandReply::Kind::Error, *error_}; }

 private:
  std::optional<simdjson::dom::element> lookup(std::string_view key) {
    if (error_) return std::nullopt;
    simdjson::dom::element value;
    if (!document_.is_object() || document_.get_object().at_key(key).get(value) != simdjson::SUCCESS) {
      reject(key, "missing required key `" + std::string(key) + "`");
      return std::nullopt;
    }
    return value;
  }

  static const char* type_name(const simdjson::dom::element& value) {
    switch (value.type()) {
      case simdjson::dom::element_type::ARRAY: return "an array";
      case simdjson::dom::element_type::OBJECT: return "an object";
      case simdjson::dom::element_type::INT64:
      case simdjson::dom::element_type::UINT64:
      case simdjson::dom::element_type::DOUBLE: return "a number";
      case simdjson::dom::element_type::STRING: return "a string";
      case simdjson::dom::element_type::BOOL: return "a boolean";
      case simdjson::dom::element_type::NULL_VALUE: return "null";
    }
    return "another type";
  }

  std::string_view command_;
  simdjson::dom::parser parser_;
  simdjson::dom::element document_;
  std::optional<std::string> error_;
};

template <class T>
CommandReply reply(Result<T> result) {
  if (!result.ok()) return {CommandReply::Kind::Error, result.error()};
  return {CommandReply::Kind::Value, to_json(result.value())};
}

using Handler = std::function<CommandReply(ArgReader&, const AppHandle&)>;

struct CommandRow {
  std::string_view name;
  Handler run;
};

// The table. Each row decodes its arguments in order, returns the decoding error if any,
// and otherwise runs the command.
const CommandRow kCommands[] = {
    {"read_text_file",
     [](ArgReader& args, const AppHandle&) {
       auto path = args.string("path");
       if (args.failed()) return args.failure();
       return reply(files::read_text_file(std::move(path)));
     }},
};

const CommandRow* find_row(std::string_view name) {
  for (const auto& row : kCommands) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace

bool is_command_name(std::string_view name) { return find_row(name) != nullptr; }

CommandReply dispatch_command(const AppHandle& app, std::string_view name, std::string_view args_json) {
  const CommandRow* row = find_row(name);
  if (row == nullptr) return {CommandReply::Kind::NotHandled, {}};
  ArgReader args(name, args_json);
  return row->run(args, app);
}

}  // namespace vellix::app
