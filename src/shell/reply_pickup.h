// Large answers to page calls travel over the app's own scheme instead of the message channel:
// the page fetches them once by an unguessable token, which is WebKit's fast path for bulk bytes
// (the message channel copies a string through several conversions on its way).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellix::shell {

inline constexpr std::string_view kReplyPickupPrefix = "/__vellix_reply/";
// Below this size the message channel is as quick, and simpler.
inline constexpr std::size_t kReplyPickupMinBytes = 256 * 1024;

struct HeldReply {
  std::string bytes;
  std::string content_type;
};

// 32 hex digits from the kernel's random source: unguessable, fresh each call.
std::string random_token();

// Keeps `bytes` until picked up; returns the token to fetch it by. Main thread only.
std::string hold_reply(std::string bytes, std::string content_type);

// Takes the reply held under `token` (it can be fetched once). Main thread only.
std::optional<HeldReply> take_reply(std::string_view token);

}  // namespace vellix::shell
