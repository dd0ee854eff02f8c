/*
 * Keeps large bodies in memory for a while, each under a random token, so that page and host can
 * exchange them outside the message channel. Uploads and replies have separate maps with the same
 * life: holding one first sweeps out expired entries, and taking one removes it, so a token works
 * once. The maps have no lock, so calls must not overlap across threads.
 */
#include "shell/reply_pickup.h"

#include <glib.h>
#include <sys/random.h>

#include <unordered_map>

#include "app/json_text.h"

namespace vellix::shell {

namespace {

struct Entry {
  HeldReply reply;
  gint64 held_at;
};

// A reply the page never fetched (it navigated away meanwhile) is dropped after this long.
constexpr gint64 kLifetimeMicroseconds = 60 * G_USEC_PER_SEC;

std::unordered_map<std::string, Entry>& held() {
  static std::unordered_map<std::string, Entry> replies;
  return replies;
}

}  // namespace

// Sixteen random bytes written as 32 hex digits, high half first: 0xA7 becomes "a7".
std::string random_token() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  // getrandom may deliver less than asked: after 10 bytes, the next turn asks for the other 6.
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0xF]);
  }
  return token;
}

namespace {

struct Upload {
  std::string bytes;
  gint64 held_at;
};

std::unordered_map<std::string, Upload>& uploads() {
  static std::unordered_map<std::string, Upload> held;
  return held;
}

}  // namespace

std::optional<std::string> hold_upload(std::string bytes) {
  const gint64 now = g_get_monotonic_time();
  auto& held = uploads();
  std::erase_if(held, [now](const auto& item) { return now - item.second.held_at > kLifetimeMicroseconds; });
  std::size_t total = bytes.size();
  for (const auto& item : held) total += item.second.bytes.size();
  // Expired uploads are already gone from this sum and the new one is in it; a total equal to the
  // bound still passes.
  if (total > kUploadsMaxBytes) return std::nullopt;
  std::string token = random_token();
  held[token] = Upload{std::move(bytes), now};
  return token;
}

std::optional<std::string> take_upload(std::string_view token) {
  auto& held = uploads();
  const auto found = held.find(std::string(token));
  if (found == held.end()) return std::nullopt;
  std::string bytes = std::move(found->second.bytes);
  held.erase(found);
  return bytes;
}

// Splices text in without parsing the rest: others {"a":1}, key n and text hi give
// {"n":"hi","a":1}.
std::optional<std::string> with_posted_string(std::string_view others, std::string_view key, std::string_view text) {
  // The size test comes first because front() and back() need a non-empty view.
  if (others.size() < 2 || others.front() != '{' || others.back() != '}') return std::nullopt;
  const std::string_view members = others.substr(1, others.size() - 2);
  std::string json;
  json.reserve(text.size() + others.size() + key.size() + 16);
  json.push_back('{');
  append_json_string(json, key);
  json.push_back(':');
  append_json_string(json, text);
  // For {} or blank contents, a comma here would leave invalid JSON.
  if (members.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    json.push_back(',');
    json.append(members);
  }
  json.push_back('}');
  return json;
}

// No bound on the total applies here, so unlike hold_upload it has no refusal to report.
std::string hold_reply(std::string bytes, std::string content_type) {
  const gint64 now = g_get_monotonic_time();
  auto& replies = held();
  // Strictly greater: a reply aged exactly 60,000,000 microseconds stays.
  std::erase_if(replies, [now](const auto& item) { return now - item.second.held_at > kLifetimeMicroseconds; });
  std::string token = random_token();
  replies[token] = Entry{{std::move(bytes), std::move(content_type)}, now};
  return token;
}

std::optional<HeldReply> take_reply(std::string_view token) {
  auto& replies = held();
  const auto found = replies.find(std::string(token));
  if (found == replies.end()) return std::nullopt;
  HeldReply reply = std::move(found->second.reply);
  replies.erase(found);
  return reply;
}

}  // namespace vellix::shell
