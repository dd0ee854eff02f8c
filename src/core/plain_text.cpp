#include "core/plain_text.h"

#include <cstdint>

namespace vellix::core {

namespace {

// One byte at a time, branch-free: the same test for a block and for the bytes after the last one.
inline void tally(std::uint8_t b, std::uint8_t& line_feeds, std::uint8_t& other) {
  const bool line_feed = b == '\n';
  const bool printable = static_cast<std::uint8_t>(b - 0x20) <= 0x7E - 0x20;
  line_feeds = static_cast<std::uint8_t>(line_feeds + line_feed);
  other |= static_cast<std::uint8_t>(!(printable || line_feed || b == '\t'));
}

}  // namespace

std::optional<std::size_t> plain_line_feeds(std::string_view bytes) {
  // Written out because no library at hand classifies bytes into this set. Blocks of a fixed
  // size with no branch on the bytes are what the compiler turns into vector instructions even at
  // -O2: about 0.1 ms a megabyte, where one loop over all the bytes took 1.4 ms there (as long as
  // the page's own scans that this spares it).
  constexpr std::size_t kBlock = 64;  // under 256, so a block's count fits its byte
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t line_feeds = 0;
  std::uint8_t other = 0;  // non-zero once a byte outside the set was seen
  std::size_t at = 0;
  for (; at + kBlock <= size; at += kBlock) {
    std::uint8_t block_line_feeds = 0;
    for (std::size_t i = 0; i < kBlock; ++i) tally(data[at + i], block_line_feeds, other);
    line_feeds += block_line_feeds;
  }
  std::uint8_t tail_line_feeds = 0;
  for (; at < size; ++at) tally(data[at], tail_line_feeds, other);
  line_feeds += tail_line_feeds;
  if (other != 0) return std::nullopt;
  return line_feeds;
}

}  // namespace vellix::core
