/*
 * Answers page requests from a table of brotli-compressed files. A request path is decoded and
 * turned into candidate keys; each is looked up by binary search and unpacked into a new buffer,
 * and the first that succeeds goes out with the content type of its extension. Nothing unpacked is
 * kept, so a repeated request decompresses again. The table must be sorted by key and outlive the
 * store, which holds only a view of it.
 */
#include "assets/store.h"

#include <algorithm>
#include <cstdint>

#include <brotli/decode.h>

namespace vellix::assets {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// "%41" becomes 4 * 16 + 1 = 65, "A". A "%" without two hex digits after it is kept as it stands,
// and "+" is not turned into a space.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view content_type_for(std::string_view path) {
  if (ends_with(path, ".html")) return "text/html";
  if (ends_with(path, ".js") || ends_with(path, ".mjs")) return "text/javascript";
  if (ends_with(path, ".css")) return "text/css";
  if (ends_with(path, ".svg")) return "image/svg+xml";
  if (ends_with(path, ".ttf")) return "font/ttf";
  return "application/octet-stream";
}

std::optional<std::string> AssetStore::get(std::string_view key) const {
  // lower_bound finds the first key not below the wanted one, which may be a different key, hence
  // the equality check after it.
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), key,
                                      [](const StoredAsset& entry, std::string_view k) { return entry.key < k; });
  if (found == entries_.end() || found->key != key) return std::nullopt;
  // The stream is decompressed up to the file's end; the text of the files before it is dropped.
  std::string bytes(found->offset_in_stream + found->original_size, '\0');
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (decoder == nullptr) return std::nullopt;
  std::size_t available_in = found->compressed_size;
  const std::uint8_t* next_in = found->compressed;
  // The buffer's size is what stops the decoder: with 300 bytes before a file of 200, it halts
  // after 500, and the first 300 are erased at the end.
  std::size_t available_out = bytes.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(bytes.data());
  BrotliDecoderResult status;
  // All the input is handed over at once, so a call for more input means a cut-off stream and ends
  // the loop. The body runs once even for an empty file, which gives status its value.
  do {
    status = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
  } while (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && available_out > 0);
  BrotliDecoderDestroyInstance(decoder);
  // Whole when the file's end is reached exactly where its stream ends, or, in a stream that goes
  // on, where more text follows; anything else (a stream ending early or running long) is damage.
  const BrotliDecoderResult whole =
      found->stream_goes_on ? BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT : BROTLI_DECODER_RESULT_SUCCESS;
  if (available_out != 0 || status != whole) return std::nullopt;
  bytes.erase(0, found->offset_in_stream);
  return bytes;
}

std::optional<ServedAsset> AssetStore::serve(std::string_view request_path) const {
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::string key = "/" + path;
  // An unknown path ends at the start page, so nothing is returned only when that cannot be
  // unpacked either. The type follows the candidate: "/about" answered by "/about.html" is
  // text/html.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (auto bytes = get(candidate)) return ServedAsset{std::move(*bytes), content_type_for(candidate)};
  }
  return std::nullopt;
}

}  // namespace vellix::assets
