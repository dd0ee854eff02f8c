// The commands on files and folders: listing, reading, writing and saving, creating, renaming,
// deleting, and the print preview.
#include "app/bridge_contract.h"
#include "app/command_reply.h"

#include "files/file_identity.h"
#include "files/list_dir.h"
#include "files/print_preview.h"
#include "files/read_text_file.h"
#include "files/rename_delete.h"
#include "files/write_files.h"

namespace vellix::app {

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

CommandReply run_open_print_preview(OpenPrintPreviewArgs args, const CommandContext&) {
  return reply(files::open_print_preview(std::move(args.name), std::move(args.html)));
}

}  // namespace vellix::app
