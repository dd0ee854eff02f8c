// The page's files, compressed with brotli and linked into the executable.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellix::assets {

// One stored file. Entries are sorted by key so that lookups are a binary search. Files that share
// most of their code (the editor's workers) are compressed as one stream, each file after the ones
// before it: their entries point at the same compressed bytes, each with the length of the text
// before it in the stream, which is decompressed and dropped, and whether the stream goes on after it.
struct StoredAsset {
  std::string_view key;  // absolute path such as "/index.html"
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t original_size;
  std::size_t offset_in_stream = 0;
  bool stream_goes_on = false;
};

struct ServedAsset {
  std::string bytes;
  std::string_view content_type;
};

class AssetStore {
 public:
  explicit AssetStore(std::span<const StoredAsset> entries) : entries_(entries) {}

  // Decompresses the entry with exactly this key into a new buffer; a decompression failure
  // counts as not found.
  std::optional<std::string> get(std::string_view key) const;

  // Answers a request path from the web view: percent-decoded, one leading "/" removed, "" meaning
  // "index.html"; then the path, path + ".html", path + "/index.html", and finally "index.html".
  std::optional<ServedAsset> serve(std::string_view request_path) const;

  std::size_t size() const { return entries_.size(); }
  std::span<const StoredAsset> entries() const { return entries_; }

 private:
  std::span<const StoredAsset> entries_;
};

std::string percent_decode(std::string_view text);
std::string_view content_type_for(std::string_view path);

// The store generated from the page build at compile time.
std::span<const StoredAsset> embedded_assets();

}  // namespace vellix::assets
