// The open tabs kept from one run to the next: session.json beside settings.json in the
// configuration folder. The page owns the record's shape; the host keeps it whole, hands it back
// and never lets a damaged file stand in the way of a start.
#pragma once

#include <string>
#include <string_view>

#include "base/app_handle.h"
#include "base/result.h"

namespace vellix::settings {

// The largest record kept: a few hundred tabs with their paths and positions fit many times over.
inline constexpr std::size_t kMaxSessionBytes = 1024 * 1024;

// The stored record as JSON text, or "null" when there is none or it no longer reads as an
// object. A record larger than kMaxSessionBytes or nested deeper than kMaxJsonNesting is damaged
// beyond reading: it is moved aside to session-unreadable-<ms>.json (0600) and the answer is an
// error naming the problem and that copy, for the page to show. A configuration folder that
// cannot be made or read is an error too.
Result<std::string> load_session(const AppHandle& app);

// Replaces session.json atomically with `object_json`, which must be a JSON object of at most
// kMaxSessionBytes.
Status save_session(const AppHandle& app, std::string_view object_json);

}  // namespace vellix::settings
