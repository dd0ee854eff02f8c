/*
 * Checks how the asset store finds and decompresses stored files, using entries that are
 * compressed with Brotli inside the test. The fixture keeps keys, compressed blobs and original
 * texts side by side and builds from them the entries that a store is made of; two further tests
 * make their entries by hand. serve() is asked for request paths and may fall back to other keys,
 * while get() is asked for exact keys. Damage is simulated by giving an entry a wrong size, place
 * or end, and has to come out as not found.
 */
#include "assets/store.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellix::assets {
namespace {

std::string compress(const std::string& text) {
  // The size is passed in as the buffer's capacity and comes back as the number of bytes written,
  // so the buffer is cut to it before it is returned.
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small store in the generator's shape: sorted keys, compressed bytes, original sizes.
class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/assets/app-1a2b.js", "console.log('app')");
    // The length is given because the text holds NUL bytes: four control bytes and "font" make 8,
    // where a plain literal would end at the first NUL.
    add("/assets/codicon.ttf", std::string("\0\1\0\0font", 8));
    add("/assets/corrupt.css", "body{}");
    add("/assets/style.css", "body{}");
    add("/docs.html", "<p>docs</p>");
    add("/guide/index.html", "<p>guide</p>");
    add("/index.html", "<!doctype html><title>index</title>");
    add("/logo.svg", "<svg/>");
    add("/my file.txt", "spaced");
    // Entries are made only after the last add(): they point into the blobs, and a growing vector
    // moves its strings, which can move the bytes of a short one.
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      entries_.push_back(
          {keys_[i], reinterpret_cast<const unsigned char*>(blobs_[i].data()), blobs_[i].size(), originals_[i].size()});
    }
    // A damaged entry: the stored bytes do not decompress.
    entries_[2].compressed_size = 3;
  }

  // The text is compressed before it is moved away, and the three vectors grow together, so one
  // index means the same file in each. Files are added in key order, and the damaged entry is
  // picked by its index, 2, so a key added before it shifts that number.
  void add(std::string key, std::string text) {
    keys_.push_back(std::move(key));
    blobs_.push_back(compress(text));
    originals_.push_back(std::move(text));
  }

  AssetStore store() const { return AssetStore(entries_); }

  std::vector<std::string> keys_, blobs_, originals_;
  std::vector<StoredAsset> entries_;
};

TEST_F(StoreFixture, ServesRequestPathsWithTheirFallbacks) {
  struct Case {
    const char* request;
    const char* body;
    const char* type;
  } cases[] = {
      {"/", "<!doctype html><title>index</title>", "text/html"},
      {"", "<!doctype html><title>index</title>", "text/html"},
      {"/index.html", "<!doctype html><title>index</title>", "text/html"},
      {"/assets/app-1a2b.js", "console.log('app')", "text/javascript"},
      {"/assets/style.css", "body{}", "text/css"},
      {"/logo.svg", "<svg/>", "image/svg+xml"},
      {"/docs", "<p>docs</p>", "text/html"},                              // path + ".html"
      {"/guide", "<p>guide</p>", "text/html"},                            // path + "/index.html"
      {"/settings", "<!doctype html><title>index</title>", "text/html"},  // finally index.html
      {"/assets/missing-script.js", "<!doctype html><title>index</title>", "text/html"},
      {"/my%20file.txt", "spaced", "application/octet-stream"},  // percent-decoded before lookup
      {"/%61ssets/style.css", "body{}", "text/css"},
      {"/assets/corrupt.css", "<!doctype html><title>index</title>", "text/html"},  // damaged: not found
  };
  const AssetStore assets = store();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // The type belongs to the file served, not to the path asked for: a missing script and the
    // damaged style sheet both come back as text/html, because index.html answers for them.
    auto served = assets.serve(c.request);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->bytes, c.body);
    EXPECT_EQ(served->content_type, c.type);
  }
}

TEST_F(StoreFixture, LookupIsExactAndEachAnswerIsANewBuffer) {
  const AssetStore assets = store();
  // No fallback applies here: another letter case, a missing leading slash or a damaged entry
  // gives nothing, though serve() answers the damaged path with the index.
  EXPECT_FALSE(assets.get("/INDEX.HTML").has_value());
  EXPECT_FALSE(assets.get("index.html").has_value());
  EXPECT_FALSE(assets.get("/assets/corrupt.css").has_value());
  auto first = assets.get("/assets/codicon.ttf");
  auto second = assets.get("/assets/codicon.ttf");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, std::string("\0\1\0\0font", 8));
  // Both answers are still alive here, so different addresses mean separate buffers.
  EXPECT_NE(first->data(), second->data());
}

TEST(AssetStore, NothingToServeWithoutAnIndex) {
  const std::string blob = compress("x");
  // The 1 is the original size of "x"; the blob has to outlive the entry that points to it.
  const StoredAsset only[] = {{"/a.js", reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), 1}};
  EXPECT_FALSE(AssetStore(only).serve("/b.js").has_value());
  EXPECT_TRUE(AssetStore(only).serve("/a.js").has_value());
}

// Files compressed as one stream, as the generator stores the workers: each entry is the stream
// read up to its own end, without the files before it. A stream cut short, or an entry whose
// place in its stream is wrong, is damage, which counts as not found.
TEST(AssetStore, FilesSharingAStreamAreEachTheirOwnStretch) {
  // The common part is 45 bytes long, which makes the files 53, 54 and 53 bytes. They start at 0,
  // 53 and 107 in a stream of 160 bytes.
  const std::string base = "const runtime = 1; // shared by every worker\n";
  const std::string first = base + "first();";
  const std::string second = base + "second();";
  const std::string third = base + "third();";
  const std::string blob = compress(first + second + third);
  const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
  const std::size_t whole = blob.size();
  struct Case {
    const char* name;
    // After the compressed bytes and their count come the file's own size, its start in the
    // decompressed stream, and whether more of the stream follows it.
    StoredAsset entry;
    const std::string* expected;  // null: not found
  } cases[] = {
      {"the first, the stream going on", {"/a.js", bytes, whole, first.size(), 0, true}, &first},
      {"one in the middle", {"/a.js", bytes, whole, second.size(), first.size(), true}, &second},
      {"the last", {"/a.js", bytes, whole, third.size(), first.size() + second.size(), false}, &third},
      {"the first said to end the stream", {"/a.js", bytes, whole, first.size(), 0, false}, nullptr},
      {"the last said to be followed",
       {"/a.js", bytes, whole, third.size(), first.size() + second.size(), true},
       nullptr},
      {"the last one byte longer than the stream",
       {"/a.js", bytes, whole, third.size() + 1, first.size() + second.size(), false},
       nullptr},
      {"the last of a stream cut short",
       {"/a.js", bytes, whole / 2, third.size(), first.size() + second.size(), false},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StoredAsset only[] = {c.entry};
    const auto got = AssetStore(only).get("/a.js");
    if (c.expected) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *c.expected);
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
}

TEST(AssetStore, ContentTypesAndPercentDecoding) {
  EXPECT_EQ(content_type_for("/a.mjs"), "text/javascript");
  EXPECT_EQ(content_type_for("/a.ttf"), "font/ttf");
  // Types without an entry of their own, here wasm and json, get the general binary type.
  EXPECT_EQ(content_type_for("/a.wasm"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/a.json"), "application/octet-stream");
  // Hex digits count in either case, and the decoded bytes are joined as they are: the last three
  // make one UTF-8 character.
  EXPECT_EQ(percent_decode("a%2Fb%e2%82%ac"), "a/b\xe2\x82\xac");
  // Malformed escapes stay as they are.
  EXPECT_EQ(percent_decode("100%"), "100%");
  // In "%zz" the characters after the sign are not hex digits, and "%4" ends one digit short.
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
}

}  // namespace
}  // namespace vellix::assets
