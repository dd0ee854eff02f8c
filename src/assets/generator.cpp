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
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string key;
  std::string original;
  std::string compressed;
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool compress(Entry& entry) {
  std::size_t size = BrotliEncoderMaxCompressedSize(entry.original.size());
  if (size == 0) size = entry.original.size() + 1024;
  entry.compressed.resize(size);
  const bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                        entry.original.size(),
                                        reinterpret_cast<const std::uint8_t*>(entry.original.data()), &size,
                                        reinterpret_cast<std::uint8_t*>(entry.compressed.data()));
  entry.compressed.resize(size);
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

  // Quality 11 is slow; spread the files over the available cores, largest first.
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return entries[a].original.size() > entries[b].original.size(); });
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (std::size_t i; (i = next++) < order.size();) {
        if (!compress(entries[order[i]])) failed = true;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  if (failed) {
    std::cerr << "vellix_asset_generator: brotli compression failed\n";
    return 1;
  }

  std::ofstream blob(argv[3], std::ios::binary);
  std::ostringstream index;
  index << "// Generated from the page build; do not edit.\n"
        << "#include \"assets/store.h\"\n\n"
        << "extern \"C\" const unsigned char vellix_asset_blob[];\n\n"
        << "namespace vellix::assets {\n\nnamespace {\n\nconst StoredAsset kEntries[] = {\n";
  std::size_t offset = 0, original_total = 0;
  for (const Entry& entry : entries) {
    blob.write(entry.compressed.data(), static_cast<std::streamsize>(entry.compressed.size()));
    index << "    {" << cpp_literal(entry.key) << ", vellix_asset_blob + " << offset << ", " << entry.compressed.size()
          << ", " << entry.original.size() << "},\n";
    offset += entry.compressed.size();
    original_total += entry.original.size();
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
