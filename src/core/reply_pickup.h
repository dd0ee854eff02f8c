// Large answers to page calls that the platform does not hand to the page's bridge directly travel
// over the app's own scheme instead of the message channel: the page fetches them once by an
// unguessable token (the message channel copies a string through several conversions on its way).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellix::core {

inline constexpr std::string_view kReplyPickupPrefix = "/__vellix_reply/";
// Below this size the message channel is as quick, and simpler.
inline constexpr std::size_t kReplyPickupMinBytes = 256 * 1024;

struct HeldReply {
  std::string bytes;
  std::string content_type;
};

// 32 hex digits from the system's random source: unguessable, fresh each call.
std::string random_token();

// Keeps `bytes` until picked up; returns the token to fetch it by. Main thread only.
std::string hold_reply(std::string bytes, std::string content_type);

// Takes the reply held under `token` (it can be fetched once). Main thread only.
std::optional<HeldReply> take_reply(std::string_view token);

// Large call arguments travel the other way by the same means: the page posts them as a request
// body, gets a token back, and names the token in its call on the message channel. The message
// channel alone runs commands, so its checks apply to these calls as to any other. A long string's
// parts are posted under ids the page chose, below this path (upload_parts.h).
inline constexpr std::string_view kUploadPath = "/__vellix_upload";
// Held uploads and parts together may not exceed this; a page that posts without calling cannot
// grow the host without bound.
inline constexpr std::size_t kUploadsMaxBytes = 512u * 1024 * 1024;

// Keeps a posted body until a call takes it; the token, or nothing when the bound is reached. Any thread.
std::optional<std::string> hold_upload(std::string bytes);

// Takes the upload held under `token` (once). Any thread.
std::optional<std::string> take_upload(std::string_view token);

// Whether `others` is a JSON object's text as far as joining needs: braces at both ends. The
// command's own parse finds any other fault.
bool is_object_text(std::string_view others);

// A call's one long string argument may be posted alone, as its UTF-8 text, while the call carries
// the other arguments: these as a JSON object's text, `others` (is_object_text), with `text` put
// back under `key`.
std::string with_posted_string(std::string_view others, std::string_view key, std::string_view text);

}  // namespace vellix::core
