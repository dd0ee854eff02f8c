// The commands that search the workspace: the search across it, and find and replace in files.
#include "app/bridge_contract.h"
#include "app/command_reply.h"

#include <cstdlib>

#include "files/find_requests.h"
#include "files/replace_in_files.h"
#include "files/search.h"

namespace vellix::app {

// The stop token is checked on both sides of the search. Before it, a request already overtaken
// costs no work; after it, the list is thrown away, since the search ran with the same token and
// may have ended early.
CommandReply run_search_in_workspace(SearchInWorkspaceArgs args, const CommandContext& context) {
  const CommandReply superseded{CommandReply::Kind::Error, std::string(kSearchSuperseded)};
  if (context.stop.stop_requested()) return superseded;
  auto results = files::search_in_workspace(std::move(args.query), std::move(args.root_path), context.stop);
  if (context.stop.stop_requested()) return superseded;
  // The search never fails; its list goes out as a result all the same.
  return reply(Result<std::vector<files::SearchResult>>(std::move(results)));
}

// Only starts the search and answers with its number, such as {"search":"7"};
// run_find_in_files_results then collects what it finds. The number travels as a string, which
// keeps every digit, where a JavaScript number is exact only up to 2^53.
CommandReply run_find_in_files(FindInFilesArgs args, const CommandContext& context) {
  auto request = files::read_find_request(args.request);
  if (!request) return invalid_argument(context, "request", request.error());
  // The folder is an argument of its own, so it must be put into the request before start_find
  // takes the request over.
  request.value().root_path = std::move(args.root_path);
  auto search = files::start_find(std::move(request).value());
  if (!search) return CommandReply{CommandReply::Kind::Error, search.error()};
  return CommandReply{CommandReply::Kind::Value, "{\"search\":\"" + std::to_string(search.value()) + "\"}"};
}

// strtoull gives 0 for text with no leading number, so an unreadable id is not refused here but
// passed on as search 0.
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

// Takes the same kind of request as run_replace_in_files but uses only its query and replacement:
// the edits are worked out against the text passed in, and the targets are left aside.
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

}  // namespace vellix::app
