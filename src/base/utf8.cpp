#include "base/utf8.h"

#include <simdjson.h>
#include <unicode/unistr.h>

namespace vellix {

bool is_valid_utf8(std::string_view content) {
  // simdjson's validator is SIMD-accelerated and rejects overlongs, surrogates and truncation.
  return simdjson::validate_utf8(content.data(), content.size());
}

std::string to_utf8_lossy(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  // ICU substitutes U+FFFD for each maximal ill-formed subsequence, the usual lossy decoding.
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))).toUTF8String(out);
  return out;
}

}  // namespace vellix
