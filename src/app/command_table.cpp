#include "app/command_table.h"

#include "app/bridge_contract.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>

#include <simdjson.h>

#include "base/json_text.h"
#include "files/editorconfig.h"
#include "files/encoded_text.h"
#include "files/file_identity.h"
#include "files/find_requests.h"
#include "files/list_dir.h"
#include "files/print_preview.h"
#include "files/read_text_file.h"
#include "files/recovery_journal.h"
#include "files/rename_delete.h"
#include "files/search.h"
#include "files/write_files.h"
#include "settings/session_storage.h"
#include "settings/settings_storage.h"
#include "settings/state_folder.h"

namespace vellix::files {

// The answer of recovery_load; found by the dispatcher's reply() through the argument's namespace.
std::string to_json(const JournalContents& contents) {
  std::string out = "{\"documents\":[";
  for (const auto& entry : contents.entries) {
    if (out.back() != '[') out += ',';
    out += '{';
    append_entry_fields(out, entry);
    out += ",\"content\":";
    append_json_string(out, entry.content);
    out += '}';
  }
  out += "],\"damaged\":" + std::to_string(contents.damaged) + "}";
  return out;
}

}  // namespace vellix::files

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

template <class T>
CommandReply reply(Result<T> result) {
  if (!result.ok()) return {CommandReply::Kind::Error, result.error()};
  if constexpr (std::is_same_v<T, std::string>) {
    return {CommandReply::Kind::Text, std::move(result).value()};
  } else {
    return {CommandReply::Kind::Value, to_json(result.value())};
  }
}

Result<std::string> journal_folder(const AppHandle& app) {
  auto base = settings::state_dir(app.identifier);
  if (!base) return fail(base.error());
  return base.value() + "/recovery";
}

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

// The commands' functions, each given its arguments decoded as contract/bridge.json lists them.

CommandReply run_list_dir(ListDirArgs args, const CommandContext& context) {
  // The tree's JSON is written during the walk: no tree of values is built for it. What is final
  // of it goes on its way while the walk goes on.
  auto listed = files::list_dir_json(std::move(args.path), files::kMaxListedEntries, context.so_far);
  if (!listed.ok()) return CommandReply{CommandReply::Kind::Error, listed.error()};
  return CommandReply{CommandReply::Kind::Value, std::move(listed).value()};
}

CommandReply run_read_text_file(ReadTextFileArgs args, const CommandContext&) {
  return reply(files::read_text_file(std::move(args.path)));
}

CommandReply run_write_file(WriteFileArgs args, const CommandContext&) {
  return reply(files::write_file(std::move(args.path), std::move(args.content)));
}

CommandReply run_file_identity(FileIdentityArgs args, const CommandContext&) {
  return reply(files::file_identity(std::move(args.path)));
}

// A document's text: a NUL character in it is saved like any other, as write_file does. The call
// runs once all its parts are here; each is written and let go before the next.
CommandReply run_save_text_file(SaveTextFileArgs args, const CommandContext&) {
  return reply(files::save_text_file(std::move(args.path), *args.content, std::move(args.expected)));
}

CommandReply run_create_text_file(CreateTextFileArgs args, const CommandContext&) {
  return reply(files::create_text_file(std::move(args.path)));
}

CommandReply run_create_directory(CreateDirectoryArgs args, const CommandContext&) {
  return reply(files::create_directory(std::move(args.path)));
}

CommandReply run_rename_path(RenamePathArgs args, const CommandContext&) {
  return reply(files::rename_path(std::move(args.path), std::move(args.new_path)));
}

CommandReply run_delete_path(DeletePathArgs args, const CommandContext&) {
  return reply(files::delete_path(std::move(args.path)));
}

CommandReply run_search_in_workspace(SearchInWorkspaceArgs args, const CommandContext& context) {
  const CommandReply superseded{CommandReply::Kind::Error, std::string(kSearchSuperseded)};
  if (context.stop.stop_requested()) return superseded;
  auto results = files::search_in_workspace(std::move(args.query), std::move(args.root_path), context.stop);
  if (context.stop.stop_requested()) return superseded;
  // The search never fails; its list goes out as a result all the same.
  return reply(Result<std::vector<files::SearchResult>>(std::move(results)));
}

// Find and replace in files: a search runs in the background and its parts are taken as found.
CommandReply run_find_in_files(FindInFilesArgs args, const CommandContext& context) {
  auto request = files::read_find_request(args.request);
  if (!request) return invalid_argument(context, "request", request.error());
  request.value().root_path = std::move(args.root_path);
  auto search = files::start_find(std::move(request).value());
  if (!search) return CommandReply{CommandReply::Kind::Error, search.error()};
  return CommandReply{CommandReply::Kind::Value, "{\"search\":\"" + std::to_string(search.value()) + "\"}"};
}

CommandReply run_find_in_files_results(FindInFilesResultsArgs args, const CommandContext&) {
  // Waits a little for something new, so that the page need not ask again and again.
  auto part = files::take_found(std::strtoull(args.search.c_str(), nullptr, 10), 50);
  if (!part) return CommandReply{CommandReply::Kind::Error, part.error()};
  return CommandReply{CommandReply::Kind::Value, std::move(part).value()};
}

CommandReply run_find_in_files_cancel(FindInFilesCancelArgs args, const CommandContext&) {
  files::cancel_find(std::strtoull(args.search.c_str(), nullptr, 10));
  return reply(done());
}

CommandReply run_replace_in_files(ReplaceInFilesArgs args, const CommandContext& context) {
  auto request = files::read_replace_request(args.request);
  if (!request) return invalid_argument(context, "request", request.error());
  return reply(
      files::replace_in_files(request.value().find.query, request.value().replacement, request.value().targets));
}

CommandReply run_replace_in_text(ReplaceInTextArgs args, const CommandContext& context) {
  auto request = files::read_replace_request(args.request);
  if (!request) return invalid_argument(context, "request", request.error());
  auto edits = files::replacement_edits(request.value().find.query, request.value().replacement, args.text);
  if (!edits) return CommandReply{CommandReply::Kind::Error, edits.error()};
  return CommandReply{CommandReply::Kind::Value, std::move(edits).value()};
}

CommandReply run_undo_replace_in_files(UndoReplaceInFilesArgs args, const CommandContext&) {
  return reply(files::undo_replace(args.undo));
}

// Files in other encodings, and a file's .editorconfig properties.
CommandReply run_read_encoded_file(ReadEncodedFileArgs args, const CommandContext& context) {
  // "" decides from the bytes; a name reads the file in that encoding.
  if (!args.encoding.empty() && !files::is_known_encoding(args.encoding)) {
    return invalid_argument(context, "encoding", "unknown encoding \"" + args.encoding + "\"");
  }
  if (!args.fallback.empty() && !files::is_known_encoding(args.fallback)) {
    return invalid_argument(context, "fallback", "unknown encoding \"" + args.fallback + "\"");
  }
  auto decoded = files::read_encoded_file(args.path, args.encoding, args.fallback);
  if (!decoded) return CommandReply{CommandReply::Kind::Error, decoded.error()};
  const files::DecodedText& found = decoded.value();
  std::string out = "{\"text\":";
  append_json_string(out, found.text);
  out += ",\"encoding\":";
  append_json_string(out, found.encoding);
  out += std::string(",\"bom\":") + (found.bom ? "true" : "false") + ",\"decidedBy\":";
  append_json_string(out, found.decided_by);
  out += ",\"confidence\":" + std::to_string(found.confidence) + "}";
  return CommandReply{CommandReply::Kind::Value, std::move(out)};
}

CommandReply run_save_encoded_file(SaveEncodedFileArgs args, const CommandContext& context) {
  if (!files::is_known_encoding(args.encoding)) {
    return invalid_argument(context, "encoding", "unknown encoding \"" + args.encoding + "\"");
  }
  return reply(files::save_encoded_file(std::move(args.path), args.content, std::move(args.expected), args.encoding));
}

CommandReply run_editorconfig_properties(EditorconfigPropertiesArgs args, const CommandContext&) {
  auto properties = files::editorconfig_properties(args.path);
  if (!properties) return CommandReply{CommandReply::Kind::Error, properties.error()};
  std::string out = "{";
  for (const auto& [name, value] : properties.value()) {
    if (out.size() > 1) out += ',';
    append_json_string(out, name);
    out += ':';
    append_json_string(out, value);
  }
  out += '}';
  return CommandReply{CommandReply::Kind::Value, std::move(out)};
}

CommandReply run_open_print_preview(OpenPrintPreviewArgs args, const CommandContext&) {
  return reply(files::open_print_preview(std::move(args.name), std::move(args.html)));
}

// The text can be large; like any argument it then reaches the host as a posted body.
CommandReply run_recovery_save(RecoverySaveArgs args, const CommandContext& context) {
  // The journal is written off this thread: refused here, so that the page hears of it.
  if (args.key.empty()) return invalid_argument(context, "key", "the recovery entry has no key");
  auto folder = journal_folder(context.app);
  if (!folder) return reply(Status(fail(folder.error())));
  files::JournalEntry entry;
  entry.key = std::move(args.key);
  entry.path = std::move(args.path);
  entry.name = std::move(args.name);
  entry.language = std::move(args.language);
  // The version of the file the text was written against; older pages do not send it.
  entry.identity = std::move(args.identity);
  entry.content = std::move(args.content);
  files::post_journal_save(std::move(folder).value(), std::move(entry));
  return reply(done());
}

CommandReply run_recovery_discard(RecoveryDiscardArgs args, const CommandContext& context) {
  auto folder = journal_folder(context.app);
  if (!folder) return reply(Status(fail(folder.error())));
  files::post_journal_discard(std::move(folder).value(), std::move(args.key));
  return reply(done());
}

CommandReply run_recovery_load(RecoveryLoadArgs, const CommandContext& context) {
  auto folder = journal_folder(context.app);
  if (!folder) return reply(Result<files::JournalContents>(fail(folder.error())));
  files::drain_journal();
  return reply(files::RecoveryJournal(std::move(folder).value()).load());
}

CommandReply run_load_settings(LoadSettingsArgs, const CommandContext& context) {
  return reply(settings::load_settings(context.app));
}

CommandReply run_save_settings(SaveSettingsArgs args, const CommandContext& context) {
  auto record = settings::read_settings(args.settings);
  if (!record) return invalid_argument(context, "settings", record.error());
  auto saved = settings::save_settings(context.app, std::move(record).value());
  if (!saved) return CommandReply{CommandReply::Kind::Error, saved.error()};
  // Null, or the path of the copy kept of an unreadable file, for the page to tell the user.
  if (saved.value()) return CommandReply{CommandReply::Kind::Text, std::move(*saved.value())};
  return CommandReply{CommandReply::Kind::Value, "null"};
}

// The open tabs between runs, kept apart from settings.json so that file keeps its format.
CommandReply run_load_session(LoadSessionArgs, const CommandContext& context) {
  auto text = settings::load_session(context.app);
  if (!text) return CommandReply{CommandReply::Kind::Error, text.error()};
  return CommandReply{CommandReply::Kind::Value, std::move(text).value()};
}

CommandReply run_save_session(SaveSessionArgs args, const CommandContext& context) {
  return reply(settings::save_session(context.app, args.session));
}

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
