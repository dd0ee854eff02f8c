// Text files in encodings other than UTF-8: which encoding a file is in, its text as UTF-8 for
// the editor, and the text put back into the file's own encoding and byte order mark on saving.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vellix::files {

// What opening a file found. `encoding` is ICU's name for it as given or detected ("UTF-8",
// "UTF-16LE", "windows-1252", "Shift_JIS", ...); `bom` whether the file starts with a byte order
// mark (which `text` holds as U+FEFF, as the editor keeps a UTF-8 file's); `decided_by` one of "bom", "utf8",
// "editorconfig", "detector", "chosen" (the encoding asked for) or "default"; `confidence` the charset detector's (0 to
// 100) when it decided, else 0.
struct DecodedText {
  std::string text;
  std::string encoding;
  bool bom = false;
  std::string decided_by;
  int confidence = 0;
};

// The encoding a text file falls back to when nothing else decides.
inline constexpr std::string_view kDefaultFallbackEncoding = "windows-1252";

// Whether ICU has a converter of this name.
bool is_known_encoding(std::string_view name);

// "This file is not valid <encoding> text."
std::string not_valid_in_message(std::string_view encoding);
// "This text has characters that <encoding> cannot hold."
std::string cannot_hold_message(std::string_view encoding);

// Decodes `bytes` in `encoding`, only when every byte is part of a character and encoding the
// text again gives the same bytes; otherwise fails with not_valid_in_message.
Result<std::string> decode_exactly(std::string_view bytes, std::string_view encoding);

// Decides how `bytes` are encoded, in this order: a byte order mark; valid UTF-8; `configured`
// (the .editorconfig's charset, "" for none); ICU's charset detector; `fallback`. Each candidate
// after the mark must decode exactly (decode_exactly). A zero byte among the first 8 KiB refuses
// the file as binary unless the bytes are UTF-16 or UTF-32 text.
Result<DecodedText> decode_text(std::string_view bytes, std::string_view configured, std::string_view fallback);

// The same, with the encoding given: a byte order mark of that encoding is taken off.
Result<DecodedText> decode_text_as(std::string_view bytes, std::string_view encoding);

// The UTF-8 `text` in `encoding`. A U+FEFF at its start is the byte order mark: written in a
// Unicode encoding, left out of any other. A character the encoding cannot hold fails with
// cannot_hold_message: nothing is ever replaced.
Result<std::string> encode_text(std::string_view text, std::string_view encoding);

// Opens the file at `path`: decode_text_as when `encoding` is given, else decode_text with the
// charset of the file's .editorconfig and `fallback` ("" for the default).
Result<DecodedText> read_encoded_file(const std::string& path, std::string_view encoding, std::string_view fallback);

// save_text_file with `text` written in `encoding` (encode_text).
Result<std::string> save_encoded_file(std::string path, std::string_view text, std::string expected,
                                      std::string_view encoding);

}  // namespace vellix::files
