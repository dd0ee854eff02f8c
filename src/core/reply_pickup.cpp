/*
 * Keeps large bodies under random tokens until they are fetched once. Replies live in a map here
 * that has no lock, while uploads are passed on to upload_parts(), which locks and counts their
 * bytes. A posted string argument is joined back into its call's JSON object by text, without
 * parsing the other arguments.
 */
#include "core/reply_pickup.h"

#include <chrono>
#include <unordered_map>

#include "base/json_text.h"
#include "core/upload_parts.h"
#include "platform/platform.h"

namespace vellix::core {

namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
  HeldReply reply;
  Clock::time_point held_at;
};

// A reply the page never fetched (it navigated away meanwhile) is dropped after this long.
constexpr Clock::duration kLifetime = std::chrono::seconds(60);

std::unordered_map<std::string, Entry>& held() {
  static std::unordered_map<std::string, Entry> replies;
  return replies;
}

}  // namespace

std::string random_token() {
  unsigned char bytes[16];
  platform::random_bytes(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  // High half first: byte 0xA7 becomes "a7", so 16 bytes give 32 digits.
  for (unsigned char byte : bytes) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0xF]);
  }
  return token;
}

// Held with the parts of calls in flight, under one bound.
std::optional<std::string> hold_upload(std::string bytes) { return upload_parts().hold(std::move(bytes)); }

std::optional<std::string> take_upload(std::string_view token) { return upload_parts().take(token); }

bool is_object_text(std::string_view others) {
  return others.size() >= 2 && others.front() == '{' && others.back() == '}';
}

std::string with_posted_string(std::string_view others, std::string_view key, std::string_view text) {
  // Needs is_object_text(others) to hold: with fewer than two characters the length would wrap
  // around, and an empty text would make substr throw.
  const std::string_view members = others.substr(1, others.size() - 2);
  std::string json;
  json.reserve(text.size() + others.size() + key.size() + 16);
  json.push_back('{');
  append_json_string(json, key);
  json.push_back(':');
  append_json_string(json, text);
  // The comma is added only when members follow: {"id":7} with key "text" and text "hi" gives
  // {"text":"hi","id":7}, while { } gives {"text":"hi"}.
  if (members.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    json.push_back(',');
    json.append(members);
  }
  json.push_back('}');
  return json;
}

std::string hold_reply(std::string bytes, std::string content_type) {
  const Clock::time_point now = Clock::now();
  auto& replies = held();
  // Expiry runs only here, with no timer, so an unfetched reply stays in memory, and can still be
  // taken, until a later hold finds it over 60 seconds old.
  std::erase_if(replies, [now](const auto& item) { return now - item.second.held_at > kLifetime; });
  std::string token = random_token();
  replies[token] = Entry{{std::move(bytes), std::move(content_type)}, now};
  return token;
}

std::optional<HeldReply> take_reply(std::string_view token) {
  auto& replies = held();
  const auto found = replies.find(std::string(token));
  if (found == replies.end()) return std::nullopt;
  // Moved out before the erase, which destroys the entry.
  HeldReply reply = std::move(found->second.reply);
  replies.erase(found);
  return reply;
}

}  // namespace vellix::core
