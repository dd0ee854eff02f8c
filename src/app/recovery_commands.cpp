// The commands of the recovery journal: a document's unsaved text kept, dropped, and loaded at start.
#include "app/bridge_contract.h"
#include "app/command_reply.h"

#include "base/json_text.h"
#include "files/recovery_journal.h"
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

Result<std::string> journal_folder(const AppHandle& app) {
  auto base = settings::state_dir(app.identifier);
  if (!base) return fail(base.error());
  return base.value() + "/recovery";
}

}  // namespace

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

}  // namespace vellix::app
