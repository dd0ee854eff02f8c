// Build-time tool: compresses every file of the page build with brotli (quality 11) and writes
// one blob of compressed bytes plus a C++ index of keys, offsets and sizes into it.
//   vellix_asset_generator <page build folder> <index .cpp out> <blob out>
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string key;
  std::string original;
  std::size_t offset_in_stream = 0;
  bool stream_goes_on = false;
  std::size_t stream = 0;  // index into the streams
};

// Files compressed together: their texts one after the other, in one brotli stream.
struct Stream {
  std::vector<std::size_t> files;  // indexes into the entries, in the stream's order
  std::string text;
  std::string compressed;
  std::size_t blob_offset = 0;
};

// The editor's workers each carry the same worker runtime and much of the editor's model code:
// compressed as one stream, each repeats little of what the ones before it hold (a quarter of
// the executable's size less). Serving one decompresses the smaller ones before it as well.
bool shares_a_stream(const std::string& key) {
  return key.ends_with(".js") && key.find(".worker") != std::string::npos;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Fonts and text each have a mode of their own, which the encoder's guesses start from.
BrotliEncoderMode mode_for(const std::string& key) {
  const auto ends_with = [&](std::string_view end) { return key.ends_with(end); };
  if (ends_with(".ttf") || ends_with(".woff") || ends_with(".otf")) return BROTLI_MODE_FONT;
  if (ends_with(".js") || ends_with(".css") || ends_with(".html") || ends_with(".json") || ends_with(".svg"))
    return BROTLI_MODE_TEXT;
  return BROTLI_MODE_GENERIC;
}

bool compress(Stream& stream, const std::string& first_key) {
  std::size_t size = BrotliEncoderMaxCompressedSize(stream.text.size());
  if (size == 0) size = stream.text.size() + 1024;
  stream.compressed.resize(size);
  // The largest window every decoder takes (16 MiB, against the default 4): the largest scripts
  // repeat themselves at distances past 4 MiB.
  const bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, mode_for(first_key),
                                        stream.text.size(), reinterpret_cast<const std::uint8_t*>(stream.text.data()),
                                        &size, reinterpret_cast<std::uint8_t*>(stream.compressed.data()));
  stream.compressed.resize(size);
  return ok;
}

// Keys are file paths: they need only quotes and backslashes escaped for a C++ literal.
std::string cpp_literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: vellix_asset_generator <page build folder> <index.cpp> <blob>\n";
    return 2;
  }
  const fs::path root = argv[1];
  std::vector<Entry> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    Entry entry;
    entry.key = "/" + fs::relative(it->path(), root).generic_string();
    entry.original = read_all(it->path());
    entries.push_back(std::move(entry));
  }
  if (error || entries.empty()) {
    std::cerr << "vellix_asset_generator: cannot read the page build in " << root << "\n";
    return 1;
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

  // One stream per file, but for the workers', smallest first: each is read up to its own end.
  std::vector<Stream> streams;
  std::vector<std::size_t> shared;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (shares_a_stream(entries[i].key) && !entries[i].original.empty()) {
      shared.push_back(i);
    } else {
      streams.push_back(Stream{{i}, {}, {}, 0});
    }
  }
  std::stable_sort(shared.begin(), shared.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].original.size() < entries[b].original.size();
  });
  if (!shared.empty()) streams.push_back(Stream{shared, {}, {}, 0});
  for (std::size_t s = 0; s < streams.size(); ++s) {
    Stream& stream = streams[s];
    for (std::size_t n = 0; n < stream.files.size(); ++n) {
      Entry& entry = entries[stream.files[n]];
      entry.stream = s;
      entry.offset_in_stream = stream.text.size();
      entry.stream_goes_on = n + 1 < stream.files.size();
      stream.text += entry.original;
    }
  }

  // Quality 11 is slow; spread the streams over the available cores, largest first.
  std::vector<std::size_t> order(streams.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return streams[a].text.size() > streams[b].text.size(); });
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (std::size_t i; (i = next++) < order.size();) {
        Stream& stream = streams[order[i]];
        if (!compress(stream, entries[stream.files.front()].key)) failed = true;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  if (failed) {
    std::cerr << "vellix_asset_generator: brotli compression failed\n";
    return 1;
  }

  std::ofstream blob(argv[3], std::ios::binary);
  std::size_t offset = 0, original_total = 0;
  for (Stream& stream : streams) {
    blob.write(stream.compressed.data(), static_cast<std::streamsize>(stream.compressed.size()));
    stream.blob_offset = offset;
    offset += stream.compressed.size();
    original_total += stream.text.size();
  }
  std::ostringstream index;
  index << "// Generated from the page build; do not edit.\n"
        << "#include \"assets/store.h\"\n\n"
        << "extern \"C\" const unsigned char vellix_asset_blob[];\n\n"
        << "namespace vellix::assets {\n\nnamespace {\n\nconst StoredAsset kEntries[] = {\n";
  for (const Entry& entry : entries) {
    const Stream& stream = streams[entry.stream];
    index << "    {" << cpp_literal(entry.key) << ", vellix_asset_blob + " << stream.blob_offset << ", "
          << stream.compressed.size() << ", " << entry.original.size() << ", " << entry.offset_in_stream << ", "
          << (entry.stream_goes_on ? "true" : "false") << "},\n";
  }
  index << "};\n\n}  // namespace\n\nstd::span<const StoredAsset> embedded_assets() { return kEntries; }\n\n"
        << "}  // namespace vellix::assets\n";
  std::ofstream(argv[2]) << index.str();
  if (!blob) {
    std::cerr << "vellix_asset_generator: cannot write " << argv[3] << "\n";
    return 1;
  }
  std::cout << "asset store: " << entries.size() << " files, " << original_total << " bytes, " << offset
            << " bytes compressed\n";
  return 0;
}
