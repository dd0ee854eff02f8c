/*
 * Turns a command's outcome into the single answer its page call gets. Values and texts below 256
 * KiB go to the sink as they are; larger ones go through answer_large, which by default stores the
 * body and answers with a token. The answered_ flag guards each route, so the first answer wins
 * and later ones are ignored.
 */
#include "core/reply.h"

#include <utility>

#include "app/command_table.h"
#include "core/reply_pickup.h"

namespace vellix::core {

PendingReply::~PendingReply() {
  // Members are destroyed after this body, so sink_ can still carry the error.
  if (!answered_) error("the call was dropped");
}

void PendingReply::value(std::string json) {
  // 262143 bytes still go as a message; 262144 go by pickup.
  if (json.size() >= kReplyPickupMinBytes)
    return send_by_pickup("v", std::move(json), "application/json; charset=utf-8");
  send("v", json);
}

void PendingReply::tree_part(std::string_view piece, std::size_t open) {
  if (!answered_) sink_->tree_part(piece, open);
}

void PendingReply::text(std::string text) {
  if (text.size() >= kReplyPickupMinBytes) return send_by_pickup("s", std::move(text), "text/plain; charset=utf-8");
  send("s", text);
}

void PendingReply::error(std::string_view message) {
  if (answered_) return;
  // Set before the sink runs, so an answer made during that call is ignored.
  answered_ = true;
  // The page acts on a coded error by its code, never by words of its text.
  sink_->answer_error(message, app::error_code(message));
}

void PendingReply::send_by_pickup(const char* kind, std::string body, const char* content_type) {
  if (answered_) return;
  answered_ = true;
  sink_->answer_large(kind, std::move(body), content_type);
}

void ReplySink::answer_large(std::string_view kind, std::string body, const char* content_type) {
  // Stored first, so the token already names a body when the page learns it.
  const std::string token = hold_reply(std::move(body), content_type);
  answer_by_pickup(token, kind);
}

void PendingReply::send(const char* tag, std::string_view body) {
  if (answered_) return;
  answered_ = true;
  sink_->answer(tag, body);
}

void answer_command(PendingReply& reply, app::CommandReply result, std::string_view name) {
  switch (result.kind) {
    case app::CommandReply::Kind::NotHandled: reply.error("command `" + std::string(name) + "` not found"); break;
    case app::CommandReply::Kind::Value: reply.value(std::move(result.payload)); break;
    case app::CommandReply::Kind::Text: reply.text(std::move(result.payload)); break;
    case app::CommandReply::Kind::Error: reply.error(result.payload); break;
  }
}

}  // namespace vellix::core
