#include "app/command_table.h"

#include "app/bridge_contract.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <simdjson.h>

#include "base/json_text.h"

namespace vellix::app {

namespace {

// A posted string's parts as a command reads them, each checked for UTF-8 before it is given: a
// character split between two parts is checked once both are there, so the parts read as the
// whole text would.
class CheckedParts final : public files::TextParts {
 public:
  CheckedParts(files::TextParts& source, std::string error) : source_(source), error_(std::move(error)) {}

  Result<std::optional<std::string>> next() override {
    auto part = source_.next();
    if (!part || !part.value()) {
      if (part && !carry_.empty()) return fail(error_);
      return part;
    }
    const std::string& bytes = *part.value();
    std::size_t head = 0;
    if (!carry_.empty()) {
      // The rest of the character the last part ended in.
      const std::size_t length = sequence_length(carry_[0]);
      head = std::min(length - carry_.size(), bytes.size());
      carry_.append(bytes, 0, head);
      if (carry_.size() == length) {
        if (!simdjson::validate_utf8(carry_)) return fail(error_);
        carry_.clear();
      }
    }
    // A character this part ends inside waits for the next.
    std::size_t tail = 0;
    for (std::size_t back = 1; back <= 3 && back <= bytes.size() - head; ++back) {
      const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;
      if (sequence_length(byte) > back) tail = back;
      break;
    }
    if (!simdjson::validate_utf8(bytes.data() + head, bytes.size() - head - tail)) return fail(error_);
    carry_.append(bytes, bytes.size() - tail, tail);
    return part;
  }

 private:
  // The bytes of the character a first byte starts: 1 where it starts none, which the check refuses.
  static std::size_t sequence_length(char first) {
    const auto byte = static_cast<unsigned char>(first);
    if (byte >= 0xF0 && byte <= 0xF7) return 4;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xC0 && byte <= 0xDF) return 2;
    return 1;
  }

  files::TextParts& source_;
  std::string error_;
  std::string carry_;
};

// Decodes the arguments object key by key in table order. After the first missing or ill-typed
// argument it stops examining the rest and remembers the error for the whole call.
class ArgReader {
 public:
  // A command that `streams` reads its posted string as parts, as they come; for any other the
  // parts are joined first.
  ArgReader(std::string_view command, CommandArguments args, bool streams)
      : command_(command), posted_key_(args.posted_key), posted_(args.posted) {
    if (posted_ != nullptr && !streams) {
      auto joined = files::join_parts(*posted_);
      posted_ = nullptr;
      has_posted_text_ = true;
      if (!joined) {
        error_ = joined.error();
      } else {
        posted_text_ = std::move(joined).value();
        // A posted string's bytes are checked as the parser checks a document's.
        if (!simdjson::validate_utf8(posted_text_)) {
          parse_error_ = simdjson::UTF8_ERROR;
          return;
        }
      }
    }
    // Valid JSON that is not an object is treated as an object without keys. Text that does not
    // parse at all (a lone surrogate escape, nesting past the parser's depth) is reported as such
    // at the first key a command reads, so a command without arguments still ignores it.
    simdjson::padded_string padded(args.json);
    simdjson::dom::element document;
    parse_error_ = parser_.parse(padded).get(document);
    if (parse_error_ == simdjson::SUCCESS) {
      has_object_ = document.get_object().get(object_) == simdjson::SUCCESS;
    }
  }

  // A string that names something on disk or is otherwise passed on as a C string: a NUL byte
  // would silently cut it short there, so it is refused here.
  std::string string(std::string_view key) {
    std::string value = text(key);
    if (!failed() && value.find('\0') != std::string::npos) {
      reject(key, "a NUL character (U+0000) is not allowed in this string");
      return {};
    }
    return value;
  }

  // The same for a key a caller may leave out, which then reads as the empty string.
  std::string optional_string(std::string_view key) {
    if (!readable() || !has_object_ || object_.at_key(key).error() != simdjson::SUCCESS) return {};
    return string(key);
  }

  // A path a command acts on. Only an absolute one is taken: a relative path would act on
  // whatever folder the host happened to start in, never on what the page shows.
  std::string path(std::string_view key) {
    std::string value = string(key);
    if (!failed() && !value.starts_with('/')) {
      reject(key, "expected an absolute path beginning with \"/\", got " +
                      std::string(value.empty() ? "an empty string" : "a relative path"));
      return {};
    }
    return value;
  }

  // A string taken as data (file content), where a NUL character is an ordinary character.
  std::string text(std::string_view key) {
    if (is_posted(key) && posted_ != nullptr) {
      auto joined = files::join_parts(parts(key));
      if (!joined) {
        if (!error_) error_ = joined.error();
        return {};
      }
      return std::move(joined).value();
    }
    if (is_posted(key)) return readable() ? std::move(posted_text_) : std::string();
    auto value = lookup(key);
    if (!value) return {};
    std::string_view text;
    if (value->get_string().get(text) != simdjson::SUCCESS) {
      reject(key, std::string("expected a string, got ") + type_name(*value));
      return {};
    }
    return std::string(text);
  }

  // A string taken as data, read part by part where it was posted.
  files::TextParts& parts(std::string_view key) {
    if (is_posted(key) && posted_ != nullptr) {
      if (!readable()) return given_.emplace(std::string());
      return checked_.emplace(*posted_,
                              "the arguments for command `" + std::string(command_) +
                                  "` are not a readable JSON object: " + simdjson::error_message(simdjson::UTF8_ERROR));
    }
    return given_.emplace(text(key));
  }

  // The raw JSON text of an object argument, for records with their own strict reader.
  std::string object_text(std::string_view key) {
    if (is_posted(key)) {
      if (readable()) reject(key, "expected an object, got a string");
      return {};
    }
    auto value = lookup(key);
    if (!value) return {};
    if (!value->is_object()) {
      reject(key, std::string("expected an object, got ") + type_name(*value));
      return {};
    }
    if (holds_nul(*value)) {
      reject(key, "a NUL character (U+0000) is not allowed in its strings");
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
  // Whether arguments may still be read: no error so far, and they parsed.
  bool readable() {
    if (error_) return false;
    if (parse_error_ != simdjson::SUCCESS) {
      error_ = "the arguments for command `" + std::string(command_) +
               "` are not a readable JSON object: " + simdjson::error_message(parse_error_);
      return false;
    }
    return true;
  }

  // The posted string stands first among the members, so it wins over a same-named one in the JSON.
  bool is_posted(std::string_view key) const { return (posted_ != nullptr || has_posted_text_) && key == posted_key_; }

  std::optional<simdjson::dom::element> lookup(std::string_view key) {
    if (!readable()) return std::nullopt;
    simdjson::dom::element value;
    if (!has_object_ || object_.at_key(key).get(value) != simdjson::SUCCESS) {
      reject(key, "missing required key `" + std::string(key) + "`");
      return std::nullopt;
    }
    return value;
  }

  // Whether any string inside `value`, keys included, holds a NUL character. The parser bounds
  // the depth, and with it this recursion.
  static bool holds_nul(const simdjson::dom::element& value) {
    std::string_view text;
    if (value.get_string().get(text) == simdjson::SUCCESS) return text.find('\0') != std::string_view::npos;
    simdjson::dom::array array;
    if (value.get_array().get(array) == simdjson::SUCCESS) {
      for (const simdjson::dom::element item : array) {
        if (holds_nul(item)) return true;
      }
      return false;
    }
    simdjson::dom::object object;
    if (value.get_object().get(object) == simdjson::SUCCESS) {
      for (const simdjson::dom::key_value_pair field : object) {
        if (field.key.find('\0') != std::string_view::npos || holds_nul(field.value)) return true;
      }
    }
    return false;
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
  std::string_view posted_key_;
  files::TextParts* posted_;  // read as it comes
  bool has_posted_text_ = false;
  std::string posted_text_;  // read whole
  std::optional<CheckedParts> checked_;
  std::optional<files::GivenParts> given_;
  simdjson::dom::parser parser_;
  simdjson::dom::object object_;
  simdjson::error_code parse_error_ = simdjson::SUCCESS;
  bool has_object_ = false;
  std::optional<std::string> error_;
};

using Handler = CommandReply (*)(ArgReader&, const CommandContext&);

struct CommandRow {
  std::string_view name;
  Handler run;
  // Reads its posted string part by part (ArgReader::parts) as the parts come.
  bool streams = false;
};

// The table, one row per command of contract/bridge.json.
const CommandRow kCommands[] = {
#include "command_rows.inc"
};

const CommandRow* find_row(std::string_view name) {
  for (const auto& row : kCommands) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace

CommandReply invalid_argument(const CommandContext& context, std::string_view key, const std::string& problem) {
  return {CommandReply::Kind::Error,
          "invalid argument `" + std::string(key) + "` for command `" + std::string(context.name) + "`: " + problem};
}

std::string_view error_code(std::string_view text) {
  for (const auto& entry : contract::kErrorCodes) {
    if (entry.text == text) return entry.code;
  }
  return {};
}

bool is_command_name(std::string_view name) { return find_row(name) != nullptr; }

CommandReply dispatch_command(const AppHandle& app, std::string_view name, std::string_view args_json,
                              std::stop_token stop, const AnswerSoFar& so_far) {
  return dispatch_command(app, name, CommandArguments{args_json, {}, nullptr}, std::move(stop), so_far);
}

CommandReply dispatch_command(const AppHandle& app, std::string_view name, CommandArguments args, std::stop_token stop,
                              const AnswerSoFar& so_far) {
  const CommandRow* row = find_row(name);
  if (row == nullptr) return {CommandReply::Kind::NotHandled, {}};
  ArgReader reader(name, args, row->streams);
  const CommandContext context{row->name, app, std::move(stop), so_far};
  return row->run(reader, context);
}

std::string_view superseding_lane(std::string_view name) {
  for (const auto& command : contract::kCommands) {
    if (command.name == name) return command.lane;
  }
  return {};
}

}  // namespace vellix::app
