// The commands for files in other encodings, and a file's .editorconfig properties.
#include "app/bridge_contract.h"
#include "app/command_reply.h"

#include "base/json_text.h"
#include "files/editorconfig.h"
#include "files/encoded_text.h"

namespace vellix::app {

// Each function hands decoded arguments to the file layer and turns its outcome into a reply; they
// share no state. Encoding names are checked before the file layer is called, so an unknown one is
// reported against its argument and nothing is read or saved. The two that answer with an object
// write its JSON by hand, with append_json_string quoting every string in it.
CommandReply run_read_encoded_file(ReadEncodedFileArgs args, const CommandContext& context) {
  // "" decides from the bytes; a name reads the file in that encoding.
  if (!args.encoding.empty() && !files::is_known_encoding(args.encoding)) {
    return invalid_argument(context, "encoding", "unknown encoding \"" + args.encoding + "\"");
  }
  // Checked after `encoding`, so where both names are unknown the reply speaks only of `encoding`.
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

// An empty encoding has no exemption here as it has in reading: it goes to is_known_encoding like
// any other name.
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
    // The opening brace alone makes the size 1, so commas start with the second property, and no
    // properties give {}.
    if (out.size() > 1) out += ',';
    append_json_string(out, name);
    out += ':';
    append_json_string(out, value);
  }
  out += '}';
  return CommandReply{CommandReply::Kind::Value, std::move(out)};
}

}  // namespace vellix::app
