/*
 * Decides which calls may pass one another on their way to the command queue. scope_of turns a
 * call's name and JSON arguments into the paths or records it may touch, conflict compares two
 * such scopes, and CallGate keeps calls in arrival order until they are complete and clear of the
 * ones ahead. Adding, completing or dropping a call ends in release, which hands over whatever has
 * become free. A scope that cannot be worked out widens, so doubt costs waiting and not order. The
 * gate takes no lock.
 */
#include "core/call_order.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include <simdjson.h>

#include "app/bridge_contract.h"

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

std::string normal_path(std::string_view path) {
  // Normalizing keeps a trailing slash: "/a/./b/" becomes "/a/b/" here and "/a/b" after the loop,
  // whose size test leaves the root "/" alone.
  std::string normal = std::filesystem::path(path).lexically_normal().generic_string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// Whether `inner` is `outer` or lies below it.
bool within(std::string_view outer, std::string_view inner) {
  if (!inner.starts_with(outer)) return false;
  // "/a/b" holds "/a/b/c" but not "/a/bc", where the character after the prefix is 'c'. An outer
  // path of "/" already ends in its separator.
  return inner.size() == outer.size() || outer.back() == '/' || inner[outer.size()] == '/';
}

}  // namespace

CallScope scope_of(std::string_view name, std::string_view args, std::string_view posted_key) {
  // Shell services run beside the queue; one waiting for a long text passes here only to wait.
  if (name.starts_with("shell.")) return {};
  using Entry = app::contract::CommandEntry;
  const auto row = std::find_if(std::begin(app::contract::kCommands), std::end(app::contract::kCommands),
                                [&](const Entry& row) { return row.name == name; });
  if (row == std::end(app::contract::kCommands) || row->scope == Entry::Scope::Everything) return everything();
  // A print preview writes a file of its own, new each time.
  if (row->scope == Entry::Scope::Nothing) return {};
  const bool entry_by_key = row->scope == Entry::Scope::Record && row->record.ends_with("/<key>");
  if (row->scope == Entry::Scope::Record && !entry_by_key) return record(std::string(row->record), row->changes);

  simdjson::ondemand::parser parser;
  // simdjson needs readable padding after the text, which a plain view does not promise.
  const simdjson::padded_string padded(args);
  simdjson::ondemand::document document;
  simdjson::ondemand::object object;
  if (parser.iterate(padded).get(document) != simdjson::SUCCESS ||
      document.get_object().get(object) != simdjson::SUCCESS) {
    return everything();
  }
  // The string value under `key`, or nothing where it is not one.
  auto string_at = [&](std::string_view key) -> std::optional<std::string> {
    std::string_view value;
    if (object.find_field_unordered(key).get_string().get(value) != simdjson::SUCCESS) return std::nullopt;
    return std::string(value);
  };
  if (entry_by_key) {
    // "journal/<key>": the one entry, or the whole record where the key cannot be read here.
    const std::string whole(row->record.substr(0, row->record.size() - 6));
    if (posted_key == "key") return record(whole, row->changes);
    const auto key = string_at("key");
    return record(key ? whole + "/" + *key : whole, row->changes);
  }
  CallScope scope;
  scope.changes = row->changes;
  for (const std::string_view key : row->path_keys) {
    // Skipped before the next test, since an empty key would equal an empty posted_key and widen
    // the scope to everything.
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
  // Tested before the read-only exit below, or two reads of one lane could change places.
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
  // Incomplete calls join too; list order is already the order sent, so no conflict check is
  // needed.
  for (Call& call : calls_) call.join();
}

std::uint64_t CallGate::add(CallScope scope, CallOrigin origin, bool complete, Join join) {
  const std::uint64_t number = ++count_;
  calls_.push_back(Call{number, std::move(scope), origin, complete, std::move(join)});
  // This may join and erase the new call at once, so the number is returned from a local.
  release();
  return number;
}

void CallGate::ready(std::uint64_t number) {
  const auto found =
      std::find_if(calls_.begin(), calls_.end(), [&](const Call& call) { return call.number == number; });
  // The call may have been dropped before its arguments were complete.
  if (found == calls_.end() || found->complete) return;
  found->complete = true;
  release();
}

void CallGate::drop_calls_before(std::uint64_t page) {
  // Let go here, on the main thread, where the calls' replies live.
  const auto dropped =
      std::erase_if(calls_, [&](const Call& call) { return call.origin.droppable && call.origin.page < page; });
  if (dropped > 0) release();
}

// One forward pass is enough: each call is checked only against earlier ones still held. With 1
// incomplete on "/a", 2 writing "/a/b" and 3 on "/c", only 3 joins; once 1 is ready, 1 and then 2
// follow.
void CallGate::release() {
  for (auto call = calls_.begin(); call != calls_.end();) {
    const bool held = !call->complete || std::any_of(calls_.begin(), call, [&](const Call& earlier) {
      return conflict(earlier.scope, call->scope);
    });
    if (held) {
      ++call;
      continue;
    }
    // Moved out first, because erasing destroys the call that owns it.
    Join join = std::move(call->join);
    call = calls_.erase(call);
    join();
  }
}

}  // namespace vellix::core
