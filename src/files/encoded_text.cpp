/*
 * Turns the bytes of a file into UTF-8 text and back through ICU, with UTF-16 as the step between.
 * Reading gathers possible encodings from the mark, the bytes, the settings, the detector and the
 * fallback, and accepts one found by guess or setting only if decoding and encoding again gives
 * the same bytes. Saving uses the same strict converters, so a character that does not fit is an
 * error and not a substitute. No state is kept between calls: converters and detectors are opened
 * for one use and closed by their owning pointers.
 */
#include "files/encoded_text.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "files/editorconfig.h"
#include "files/file_identity.h"
#include "files/file_tests.h"
#include "files/read_text_file.h"

namespace vellix::files {

namespace {

struct ConverterClose {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

struct DetectorClose {
  void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// A converter that stops at the first byte or character it cannot map, instead of substituting.
Converter strict_converter(std::string_view encoding) {
  // ICU needs a terminated name, which a string_view does not promise, hence the copy.
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(std::string(encoding).c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  // ICU substitutes by default. Both directions are set to stop, since decode_exactly uses one
  // converter for decoding and for encoding again.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

bool to_utf16(UConverter* converter, std::string_view bytes, std::u16string& out) {
  // One UTF-16 unit per byte plus a terminator is the first guess: 3 bytes get 4 units. If that is
  // too small, ICU reports the length it needs and the second attempt uses it. Each call resets
  // the converter, so the retry starts from the first byte.
  out.assign(bytes.size() + 1, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
  }
  return false;
}

bool from_utf16(UConverter* converter, const std::u16string& text, std::string& out) {
  // Two bytes per unit and 4 spare is a first guess that UTF-32 can exceed: 3 units get 10 bytes
  // but need 12, so the second attempt runs with 13.
  out.assign(text.size() * 2 + 4, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
  }
  return false;
}

bool utf16_to_utf8(const std::u16string& text, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // This call only measures. With no buffer, an overflow status is the expected outcome for text
  // that is not empty, so only other failures end here. For U+00E9 the length is 2, the buffer
  // gets 3 with the terminator, and the result is cut back to 2.
  u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  out.assign(static_cast<std::size_t>(length) + 1, '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(), static_cast<int32_t>(text.size()),
              &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<std::size_t>(length));
  return true;
}

bool utf8_to_utf16(std::string_view text, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  // Measures first and converts second, as utf16_to_utf8 does. Malformed UTF-8 fails instead of
  // being replaced.
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  out.assign(static_cast<std::size_t>(length) + 1, u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(), static_cast<int32_t>(text.size()),
                &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<std::size_t>(length));
  return true;
}

// The encoding a byte order mark at the start of `bytes` names, or "".
std::string_view mark_encoding(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return "UTF-8";
  // The four-byte marks must be tested before the two-byte ones, because FF FE also begins the
  // UTF-32LE mark. Their length is given explicitly since they contain zero bytes: without it the
  // view would end at the first zero, and the UTF-32BE mark would be empty and match everything.
  if (bytes.starts_with(std::string_view("\xFF\xFE\x00\x00", 4))) return "UTF-32LE";
  if (bytes.starts_with(std::string_view("\x00\x00\xFE\xFF", 4))) return "UTF-32BE";
  if (bytes.starts_with("\xFF\xFE")) return "UTF-16LE";
  if (bytes.starts_with("\xFE\xFF")) return "UTF-16BE";
  return "";
}

// Compares without regard to ASCII case, so "utf-16le" counts as wide. UTF-8 does not, which
// matters to callers that accept zero bytes only in wide text.
bool is_wide_unicode(std::string_view encoding) {
  std::string name;
  for (const char c : encoding) name.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  return name.starts_with("UTF-16") || name.starts_with("UTF-32") || name.starts_with("UTF16") ||
         name.starts_with("UTF32");
}

// The ICU name of an .editorconfig charset value.
std::string configured_encoding(std::string_view charset) {
  // Values are matched exactly; one not listed goes on unchanged and is tried as an ICU name.
  // "utf-8-bom" needs no case of its own, since whether a mark is present is read from the bytes.
  if (charset == "latin1") return "ISO-8859-1";
  if (charset == "utf-8" || charset == "utf-8-bom") return "UTF-8";
  if (charset == "utf-16le") return "UTF-16LE";
  if (charset == "utf-16be") return "UTF-16BE";
  return std::string(charset);
}

// Holds its own copy of the name, so it outlives the detector it came from.
struct Candidate {
  std::string name;
  int confidence;
};

// The charset detector's candidates, most confident first.
std::vector<Candidate> detected(std::string_view bytes) {
  std::vector<Candidate> out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, DetectorClose> detector(ucsdet_open(&status));
  if (U_FAILURE(status)) return out;
  // A failure here is caught by the check after ucsdet_detectAll, since ICU calls do nothing once
  // the status holds an error. The caller then gets an empty list and goes on to its fallback.
  ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
  if (U_FAILURE(status)) return out;
  for (int32_t index = 0; index < count; ++index) {
    UErrorCode each = U_ZERO_ERROR;
    const char* name = ucsdet_getName(matches[index], &each);
    const int32_t confidence = ucsdet_getConfidence(matches[index], &each);
    if (U_SUCCESS(each) && name != nullptr) out.push_back({name, confidence});
  }
  return out;
}

// Below these the detector's guess is not taken: short texts match many single-byte encodings a
// little, and any text of even length a little as UTF-16. A UTF-16 text without a mark scores high.
constexpr int kMinimumConfidence = 10;
constexpr int kMinimumWideConfidence = 50;
// A Western candidate this close to a single-byte one that scores higher is taken instead: on short
// texts the detector tells the Latin alphabets apart poorly, and Western text is the most common.
constexpr int kWesternMargin = 15;

bool is_western(std::string_view encoding) { return encoding == "ISO-8859-1" || encoding == "windows-1252"; }

// The detector's candidates worth trying, in the order to try them.
std::vector<Candidate> candidates_to_try(std::string_view bytes) {
  std::vector<Candidate> out;
  for (Candidate& candidate : detected(bytes)) {
    // EBCDIC: never the text of a file on this system, though short texts score as Arabic or Hebrew.
    if (candidate.name.starts_with("IBM42")) continue;
    // At confidence 30 a single-byte candidate stays and a UTF-16 one is dropped.
    const int minimum = is_wide_unicode(candidate.name) ? kMinimumWideConfidence : kMinimumConfidence;
    if (candidate.confidence >= minimum) out.push_back(std::move(candidate));
  }
  // The order is left alone when the best candidate is already Western, is wide Unicode, or has
  // full confidence.
  if (out.size() > 1 && !is_western(out[0].name) && !is_wide_unicode(out[0].name) && out[0].confidence < 100) {
    for (std::size_t index = 1; index < out.size(); ++index) {
      // With the best at 40, a Western candidate at 25 moves to the front (25 + 15 = 40) and one
      // at 24 does not. The first that qualifies is taken, and the others keep their order behind
      // it.
      if (is_western(out[index].name) && out[index].confidence + kWesternMargin >= out[0].confidence) {
        Candidate western = std::move(out[index]);
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(index));
        out.insert(out.begin(), std::move(western));
        break;
      }
    }
  }
  return out;
}

}  // namespace

bool is_known_encoding(std::string_view name) {
  // An empty name is answered before ICU is asked. Otherwise a name is known when a strict
  // converter opens for it.
  if (name.empty()) return false;
  return strict_converter(name) != nullptr;
}

std::string not_valid_in_message(std::string_view encoding) {
  return "This file is not valid " + std::string(encoding) + " text.";
}

std::string cannot_hold_message(std::string_view encoding) {
  return "This text has characters that " + std::string(encoding) + " cannot hold.";
}

Result<std::string> decode_exactly(std::string_view bytes, std::string_view encoding) {
  Converter converter = strict_converter(encoding);
  std::u16string wide;
  std::string text;
  std::string again;
  // The steps run in order and stop at the first failure. The final comparison rejects bytes that
  // decode but would be written differently, because saving such a file would alter parts the user
  // never touched.
  if (!converter || !to_utf16(converter.get(), bytes, wide) || !utf16_to_utf8(wide, text) ||
      !from_utf16(converter.get(), wide, again) || again != bytes) {
    return fail(not_valid_in_message(encoding));
  }
  return text;
}

Result<DecodedText> decode_text_as(std::string_view bytes, std::string_view encoding) {
  // A chosen encoding is final: if the bytes do not fit it, this fails and no other is tried.
  auto text = decode_exactly(bytes, encoding);
  if (!text) return fail(text.error());
  DecodedText out;
  out.text = std::move(text).value();
  out.encoding = std::string(encoding);
  // The mark stays in the text as U+FEFF, which the editor keeps apart and puts back on saving.
  out.bom = out.text.starts_with("\xEF\xBB\xBF");
  out.decided_by = "chosen";
  return out;
}

Result<DecodedText> decode_text(std::string_view bytes, std::string_view configured, std::string_view fallback) {
  // Builds the answer for every successful path below. The mark is looked for in the decoded UTF-8
  // text, so one test serves all encodings.
  const auto decided = [](std::string text, std::string_view encoding, std::string_view by, int confidence) {
    DecodedText out;
    out.bom = text.starts_with("\xEF\xBB\xBF");
    out.text = std::move(text);
    out.encoding = std::string(encoding);
    out.decided_by = std::string(by);
    out.confidence = confidence;
    return out;
  };
  const std::string_view marked = mark_encoding(bytes);
  if (!marked.empty()) {
    // FF FE 00 00 may be UTF-16LE text whose first character is U+0000: whichever decodes.
    if (auto text = decode_exactly(bytes, marked)) return decided(std::move(text).value(), marked, "bom", 0);
    if (marked == "UTF-32LE") {
      // FF FE 00 00 41 00 is six bytes, which cannot be UTF-32, but reads as UTF-16LE: the mark,
      // U+0000 and "A".
      if (auto text = decode_exactly(bytes, "UTF-16LE")) return decided(std::move(text).value(), "UTF-16LE", "bom", 0);
    }
    // A mark settles the matter: bytes that contradict it fail here and never reach the guesses
    // below.
    return fail(not_valid_in_message(marked));
  }
  // Tested before UTF-8, because a zero byte is itself valid UTF-8 and would let binary content
  // through.
  const bool has_zero = looks_binary(bytes);
  if (!has_zero && is_valid_utf8(bytes)) return decided(std::string(bytes), "UTF-8", "utf8", 0);
  // With a zero byte among the first bytes only wide Unicode is text.
  const auto allowed = [&](std::string_view encoding) { return !has_zero || is_wide_unicode(encoding); };

  // A configured charset that is unknown, not allowed or does not decode exactly is passed over
  // silently, and the detector gets its turn.
  if (!configured.empty()) {
    const std::string encoding = configured_encoding(configured);
    if (allowed(encoding) && is_known_encoding(encoding)) {
      if (auto text = decode_exactly(bytes, encoding))
        return decided(std::move(text).value(), encoding, "editorconfig", 0);
    }
  }
  for (const Candidate& candidate : candidates_to_try(bytes)) {
    if (!allowed(candidate.name)) continue;
    if (auto text = decode_exactly(bytes, candidate.name)) {
      return decided(std::move(text).value(), candidate.name, "detector", candidate.confidence);
    }
  }
  // Must come before the fallback, since single-byte encodings can decode zero bytes as
  // characters.
  if (has_zero) return fail(std::string(kBinaryMessage));
  const std::string_view chosen = fallback.empty() ? kDefaultFallbackEncoding : fallback;
  // An unknown fallback name is skipped and ends at Latin-1 below.
  if (is_known_encoding(chosen)) {
    if (auto text = decode_exactly(bytes, chosen)) return decided(std::move(text).value(), chosen, "default", 0);
  }
  // Every byte is a character of Latin-1, each read back as itself.
  auto text = decode_exactly(bytes, "ISO-8859-1");
  if (!text) return fail(text.error());
  return decided(std::move(text).value(), "ISO-8859-1", "default", 0);
}

Result<std::string> encode_text(std::string_view text, std::string_view encoding) {
  Converter converter = strict_converter(encoding);
  if (!converter) return fail(cannot_hold_message(encoding));
  // A byte order mark is a mark only in a Unicode encoding: elsewhere the file has none.
  UErrorCode status = U_ZERO_ERROR;
  // ICU's canonical name lets an alias such as "utf8" count as UTF-8 and keep its mark.
  const char* canonical = ucnv_getName(converter.get(), &status);
  const bool unicode = is_wide_unicode(encoding) || (canonical != nullptr && std::string_view(canonical) == "UTF-8");
  // Drops the three UTF-8 bytes of U+FEFF. Left in, a strict converter for an encoding without
  // that character would fail the whole save.
  if (!unicode && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::u16string wide;
  if (!utf8_to_utf16(text, wide)) return fail(cannot_hold_message(encoding));
  std::string bytes;
  if (!from_utf16(converter.get(), wide, bytes)) return fail(cannot_hold_message(encoding));
  return bytes;
}

Result<DecodedText> read_encoded_file(const std::string& path, std::string_view encoding, std::string_view fallback) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return fail(bytes.error());
  // With an encoding given, neither the .editorconfig nor the fallback is consulted.
  if (!encoding.empty()) return decode_text_as(bytes.value(), encoding);
  std::string charset;
  // An unreadable .editorconfig leaves the decision to the bytes.
  if (auto properties = editorconfig_properties(path)) charset = editorconfig_value(properties.value(), "charset");
  return decode_text(bytes.value(), charset, fallback);
}

Result<std::string> save_encoded_file(std::string path, std::string_view text, std::string expected,
                                      std::string_view encoding) {
  // Encoding comes first, so text that does not fit fails before the file on disk is touched.
  auto bytes = encode_text(text, encoding);
  if (!bytes) return fail(bytes.error());
  return save_text_file(std::move(path), std::move(bytes).value(), std::move(expected));
}

}  // namespace vellix::files
