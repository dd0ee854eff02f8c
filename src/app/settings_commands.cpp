// The commands of the settings record and of the open tabs kept between runs.
#include "app/bridge_contract.h"
#include "app/command_reply.h"

#include "settings/session_storage.h"
#include "settings/settings_storage.h"

namespace vellix::app {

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

}  // namespace vellix::app
