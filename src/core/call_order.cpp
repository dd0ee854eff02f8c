#include "core/call_order.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <utility>

#include <simdjson.h>

namespace vellix::core {

namespace {

CallScope everything(bool changes = true) {
  CallScope scope;
  scope.everything = true;
  scope.changes = changes;
  return scope;
}

CallScope record(std::string name, bool changes = true) {
  CallScope scope;
  scope.places.push_back(std::move(name));
  scope.changes = changes;
  return scope;
}

// Commands acting on files and folders, which of their arguments name them, and whether they
// change what they name.
struct PathKeys {
  std::string_view command;
  std::array<std::string_view, 2> keys;
  bool changes;
};
constexpr PathKeys kPathCommands[] = {
    {"list_dir", {"path"}, false},
    {"read_text_file", {"path"}, false},
    {"file_identity", {"path"}, false},
    {"search_in_workspace", {"rootPath"}, false},
    {"write_file", {"path"}, true},
    {"save_text_file", {"path"}, true},
    {"create_text_file", {"path"}, true},
    {"create_directory", {"path"}, true},
    {"rename_path", {"path", "newPath"}, true},
    {"delete_path", {"path"}, true},
};

std::string normal_path(std::string_view path) {
  std::string normal = std::filesystem::path(path).lexically_normal().generic_string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// Whether `inner` is `outer` or lies below it.
bool within(std::string_view outer, std::string_view inner) {
  if (!inner.starts_with(outer)) return false;
  return inner.size() == outer.size() || outer.back() == '/' || inner[outer.size()] == '/';
}

}  // namespace

CallScope scope_of(std::string_view name, std::string_view args, std::string_view posted_key) {
  // Shell services run beside the queue; one waiting for a long text passes here only to wait.
  // A print preview writes a file of its own, new each time.
  if (name.starts_with("shell.") || name == "open_print_preview") return {};
  if (name == "load_settings") return record("settings", false);
  if (name == "save_settings") return record("settings");
  if (name == "load_session") return record("session", false);
  if (name == "save_session") return record("session");
  if (name == "recovery_load") return record("journal", false);
  const bool journal_entry = name == "recovery_save" || name == "recovery_discard";
  const auto row = std::find_if(std::begin(kPathCommands), std::end(kPathCommands),
                                [&](const PathKeys& row) { return row.command == name; });
  if (!journal_entry && row == std::end(kPathCommands)) return everything();

  simdjson::ondemand::parser parser;
  const simdjson::padded_string padded(args);
  simdjson::ondemand::document document;
  simdjson::ondemand::object object;
  if (parser.iterate(padded).get(document) != simdjson::SUCCESS || document.get_object().get(object) != simdjson::SUCCESS) {
    return everything();
  }
  // The string value under `key`, or nothing where it is not one.
  auto string_at = [&](std::string_view key) -> std::optional<std::string> {
    std::string_view value;
    if (object.find_field_unordered(key).get_string().get(value) != simdjson::SUCCESS) return std::nullopt;
    return std::string(value);
  };
  if (journal_entry) {
    if (posted_key == "key") return record("journal");
    const auto key = string_at("key");
    return record(key ? "journal/" + *key : std::string("journal"));
  }
  CallScope scope;
  scope.changes = row->changes;
  for (const std::string_view key : row->keys) {
    if (key.empty()) continue;
    if (key == posted_key) return everything(row->changes);
    const auto path = string_at(key);
    if (!path) return everything(row->changes);
    // Refused by the command, which then touches nothing.
    if (!path->starts_with('/')) continue;
    scope.places.push_back(normal_path(*path));
  }
  return scope;
}

bool conflict(const CallScope& a, const CallScope& b) {
  if (!a.lane.empty() && a.lane == b.lane) return true;
  if (!a.changes && !b.changes) return false;
  if (a.everything || b.everything) return true;
  for (const std::string& one : a.places) {
    for (const std::string& other : b.places) {
      if (within(one, other) || within(other, one)) return true;
    }
  }
  return false;
}

CallGate::~CallGate() {
  for (Call& call : calls_) call.join();
}

std::uint64_t CallGate::add(CallScope scope, CallOrigin origin, bool complete, Join join) {
  const std::uint64_t number = ++count_;
  calls_.push_back(Call{number, std::move(scope), origin, complete, std::move(join)});
  release();
  return number;
}

void CallGate::ready(std::uint64_t number) {
  const auto found = std::find_if(calls_.begin(), calls_.end(), [&](const Call& call) { return call.number == number; });
  if (found == calls_.end() || found->complete) return;
  found->complete = true;
  release();
}

void CallGate::drop_calls_before(std::uint64_t page) {
  // Let go here, on the main thread, where the calls' replies live.
  const auto dropped = std::erase_if(calls_, [&](const Call& call) { return call.origin.droppable && call.origin.page < page; });
  if (dropped > 0) release();
}

void CallGate::release() {
  for (auto call = calls_.begin(); call != calls_.end();) {
    const bool held = !call->complete || std::any_of(calls_.begin(), call, [&](const Call& earlier) {
                        return conflict(earlier.scope, call->scope);
                      });
    if (held) {
      ++call;
      continue;
    }
    Join join = std::move(call->join);
    call = calls_.erase(call);
    join();
  }
}

}  // namespace vellix::core
