#include "files/search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/json_text.h"
#include "files/file_tests.h"
#include "files/unique_fd.h"

namespace vellix::files {

namespace {

// Full Unicode default lower-casing (root locale: "İ" becomes "i" + U+0307, a final capital sigma
// becomes "ς") of UTF-8 text, through ICU's UTF-8 case mapper so that no UTF-16 round trip is needed.
class LowerCaser {
 public:
  LowerCaser() {
    UErrorCode status = U_ZERO_ERROR;
    map_ = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) map_ = nullptr;
  }
  ~LowerCaser() {
    if (map_ != nullptr) ucasemap_close(map_);
  }
  LowerCaser(const LowerCaser&) = delete;
  LowerCaser& operator=(const LowerCaser&) = delete;

  // The lower-cased text, valid until the next call; empty if ICU cannot map it.
  std::string_view lower(std::string_view text) {
    if (map_ == nullptr || text.size() > static_cast<std::size_t>(INT32_MAX / 4)) return {};
    // The buffer only grows, so that lines of similar length reuse it without reallocating.
    if (out_.size() < text.size() * 2 + 16) out_.resize(text.size() * 2 + 16);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucasemap_utf8ToLower(map_, out_.data(), static_cast<int32_t>(out_.size()), text.data(),
                                          static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out_.resize(static_cast<std::size_t>(length));
      status = U_ZERO_ERROR;
      length = ucasemap_utf8ToLower(map_, out_.data(), static_cast<int32_t>(out_.size()), text.data(),
                                    static_cast<int32_t>(text.size()), &status);
    }
    if (U_FAILURE(status)) return {};
    return {out_.data(), static_cast<std::size_t>(length)};
  }

 private:
  UCaseMap* map_ = nullptr;
  std::string out_;
};

inline char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_ascii(std::string_view text) {
  unsigned char seen = 0;
  for (const char c : text) seen |= static_cast<unsigned char>(c);
  return seen < 0x80;
}

// How common a (folded) byte is in source text and prose, most common first; the scanner filters
// on the two rarest bytes of the needle so that few places need a full comparison.
constexpr std::string_view kCommonBytes = " etaoinsrlcdu_pm(),;.fhg=b*/-\"yvw>x0k1'{}[]:<2\t";

int commonness(char c) {
  const auto at = kCommonBytes.find(c);
  return at == std::string_view::npos ? 0 : static_cast<int>(kCommonBytes.size() - at);
}

// Finds, in a text that is known to be UTF-8 only once a hit is reported, the places where a line
// may match the needle. A line can match only where an "event" lies in it:
// - for a needle in ASCII, an occurrence of the needle under ASCII case folding, or a character
//   whose full lower-case mapping contains ASCII: "İ" (U+0130, to "i" U+0307) when the needle
//   holds an "i", the Kelvin sign (U+212A, to "k") when it holds a "k". No other character maps
//   to ASCII (a test walks all of Unicode to keep this true);
// - for any other needle, a byte outside ASCII, since ASCII text lower-cases to ASCII.
// Everything between events is skipped at memory speed, without lower-casing anything.
class EventScanner {
 public:
  explicit EventScanner(std::string_view needle) : needle_(needle), ascii_needle_(is_ascii(needle)) {
    if (!ascii_needle_ || needle_.empty()) return;
    watch_dotted_i_ = needle_.find('i') != std::string_view::npos;
    watch_kelvin_ = needle_.find('k') != std::string_view::npos;
    // The two rarest positions of the needle, for the SIMD prefilter.
    std::size_t best = 0;
    for (std::size_t i = 1; i < needle_.size(); ++i) {
      if (commonness(needle_[i]) < commonness(needle_[best])) best = i;
    }
    std::size_t second = best;
    for (std::size_t i = 0; i < needle_.size(); ++i) {
      if (i == best) continue;
      if (second == best || commonness(needle_[i]) < commonness(needle_[second])) second = i;
    }
    first_at_ = best;
    second_at_ = second;
    farthest_ = std::max(first_at_, second_at_);
  }

  bool ascii_needle() const { return ascii_needle_; }

  // The first event in [from, end), or `end`.
  const char* next_event(const char* p, const char* end) const {
#if defined(__SSE2__)
    // Every load below stays inside [p, end): the last 16 + farthest bytes go to the plain loop.
    const std::size_t reach = std::max<std::size_t>(farthest_, 1) + 16;
    if (static_cast<std::size_t>(end - p) >= reach) {
      const char* last_block = end - reach;
      if (!ascii_needle_) {
        for (; p <= last_block; p += 16) {
          const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
          if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
      } else {
        const __m128i want_first = _mm_set1_epi8(needle_[first_at_]);
        const __m128i want_second = _mm_set1_epi8(needle_[second_at_]);
        const __m128i fold_first = _mm_set1_epi8(is_ascii_letter(needle_[first_at_]) ? 0x20 : 0);
        const __m128i fold_second = _mm_set1_epi8(is_ascii_letter(needle_[second_at_]) ? 0x20 : 0);
        const bool watch_specials = watch_dotted_i_ || watch_kelvin_;
        for (; p <= last_block; p += 16) {
          // (byte | 0x20) equals a lower-case letter exactly for that letter in either case.
          const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + first_at_));
          const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + second_at_));
          unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
              _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold_first), want_first),
                            _mm_cmpeq_epi8(_mm_or_si128(b, fold_second), want_second))));
          if (watch_specials) mask |= special_mask(p);
          while (mask != 0) {
            const char* at = p + __builtin_ctz(mask);
            if (is_event(at, end)) return at;
            mask &= mask - 1;
          }
        }
      }
    }
#endif
    for (; p < end; ++p) {
      if (is_event(p, end)) return p;
    }
    return end;
  }

  // The first occurrence of the ASCII needle in an ASCII line, under ASCII case folding.
  const char* find_in_ascii_line(const char* p, const char* end) const {
    while (p < end) {
      p = next_event(p, end);  // an ASCII line holds no special characters: every event is a hit
      if (p == end || matches_at(p, end)) return p;
      ++p;
    }
    return end;
  }

 private:
#if defined(__SSE2__)
  unsigned special_mask(const char* p) const {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    __m128i found = _mm_setzero_si128();
    if (watch_dotted_i_) {
      found = _mm_or_si128(found, _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xC4))),
                                                _mm_cmpeq_epi8(y, _mm_set1_epi8(static_cast<char>(0xB0)))));
    }
    if (watch_kelvin_) {
      found = _mm_or_si128(found, _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xE2))),
                                                _mm_cmpeq_epi8(y, _mm_set1_epi8(static_cast<char>(0x84)))));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(found));
  }
#endif

  bool is_event(const char* at, const char* end) const {
    const auto byte = static_cast<unsigned char>(*at);
    if (!ascii_needle_) return byte >= 0x80;
    if (byte >= 0x80) {
      if (at + 1 >= end) return false;
      const auto next = static_cast<unsigned char>(at[1]);
      return (watch_dotted_i_ && byte == 0xC4 && next == 0xB0) || (watch_kelvin_ && byte == 0xE2 && next == 0x84);
    }
    return matches_at(at, end);
  }

  bool matches_at(const char* at, const char* end) const {
    if (static_cast<std::size_t>(end - at) < needle_.size()) return false;
    for (std::size_t i = 0; i < needle_.size(); ++i) {
      if (fold_ascii(at[i]) != needle_[i]) return false;
    }
    return true;
  }

  std::string_view needle_;
  bool ascii_needle_;
  bool watch_dotted_i_ = false;
  bool watch_kelvin_ = false;
  std::size_t first_at_ = 0;
  std::size_t second_at_ = 0;
  std::size_t farthest_ = 0;
};

class Searcher {
 public:
  Searcher(std::string needle, std::stop_token stop)
      : needle_(std::move(needle)), scanner_(needle_), stop_(std::move(stop)) {}

  void search_root(std::string root) {
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0) return;
    path_ = std::move(root);
    if (S_ISDIR(info.st_mode)) {
      // The root is searched whatever its name: the tree of the same folder shows its content.
      UniqueFd folder(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
      if (folder) walk(std::move(folder));
    } else if (S_ISREG(info.st_mode)) {
      search_file(UniqueFd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)));
    }
  }

  std::vector<SearchResult> take_results() { return std::move(results_); }

 private:
  struct Item {
    std::string name;
    unsigned char type;  // DT_DIR, DT_REG or DT_LNK; nothing else is kept
  };

  // One folder on the way down: its entries, read whole, and the next one to visit.
  struct Level {
    std::vector<Item> items;
    std::size_t next = 0;
    dev_t dev;
    ino_t ino;
    std::size_t path_length;
  };

  bool full() const { return results_.size() + pending_.size() >= kMaxSearchResults; }

  // Depth first in listing order, with only the current folder open: each folder is read whole
  // and closed before its subfolders are entered, and the walk climbs back through "..", checked
  // against the folder it left. So the number of open descriptors does not grow with the depth
  // of the tree, and no file is missed for want of one.
  void walk(UniqueFd root) {
    std::vector<Level> levels;
    UniqueFd current = std::move(root);
    if (!enter(current, levels)) return;
    while (!levels.empty() && !full() && !stop_.stop_requested()) {
      Level& level = levels.back();
      if (level.next == level.items.size()) {
        levels.pop_back();
        if (levels.empty()) break;
        current = UniqueFd(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
        struct stat info {};
        // The folder was moved away meanwhile: what is left of the walk can no longer be reached.
        if (!current || ::fstat(current.get(), &info) != 0 || info.st_dev != levels.back().dev ||
            info.st_ino != levels.back().ino) {
          break;
        }
        continue;
      }
      const Item& item = level.items[level.next++];
      path_.resize(level.path_length);
      const char* name = item.name.c_str();
      UniqueFd entry;
      switch (item.type) {
        case DT_DIR:
          entry = UniqueFd(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
          // Without search permission nothing in it can be opened, and the walk could not
          // climb back out of it through "..".
          if (!entry || ::faccessat(entry.get(), ".", X_OK, AT_EACCESS) != 0) continue;
          append_path_component(path_, name);
          if (enter(entry, levels)) current = std::move(entry);  // `level` may be gone: the vector grew
          break;
        case DT_REG:
          entry = UniqueFd(::openat(current.get(), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
          if (!entry) continue;
          append_path_component(path_, name);
          search_file(std::move(entry));
          break;
        case DT_LNK: {
          // A link is searched when it leads to a regular file; a link to a folder is not entered
          // and a link to a device or pipe is never opened.
          struct stat target {};
          if (::fstatat(current.get(), name, &target, 0) != 0 || !S_ISREG(target.st_mode)) continue;
          entry = UniqueFd(::openat(current.get(), name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
          if (!entry) continue;
          append_path_component(path_, name);
          search_file(std::move(entry));
          break;
        }
      }
    }
  }

  // Reads the folder open at `folder` whole and pushes it as the deepest level; false when it
  // cannot be read.
  bool enter(const UniqueFd& folder, std::vector<Level>& levels) {
    struct stat self {};
    if (::fstat(folder.get(), &self) != 0) return false;
    // The listing reads through its own descriptor, closed with it; `folder` stays open for the
    // entries to be opened relative to it.
    UniqueFd listing_fd(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
    if (!listing_fd) return false;
    DIR* listing = ::fdopendir(listing_fd.get());
    if (listing == nullptr) return false;
    listing_fd.release();
    ::rewinddir(listing);
    Level level{{}, 0, self.st_dev, self.st_ino, path_.size()};
    while (const dirent* item = ::readdir(listing)) {
      const char* name = item->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      unsigned char type = item->d_type;
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(folder.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = IFTODT(info.st_mode);
      }
      // Named pipes, sockets and devices could block or have side effects when opened.
      if (type != DT_DIR && type != DT_REG && type != DT_LNK) continue;
      if (type == DT_DIR && is_excluded_folder_name(name)) continue;
      level.items.push_back({name, type});
    }
    ::closedir(listing);
    levels.push_back(std::move(level));
    return true;
  }

  void search_file(UniqueFd file) {
    if (!file) return;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (exceeds_size_limit(size) || size == 0) return;
    const std::size_t length = read_whole(file.get(), static_cast<std::size_t>(size));
    if (length == 0 || length > kMaxTextFileBytes) return;
    file.reset();

    const std::string_view content(buffer_.get(), length);
    if (looks_binary(content)) return;
    search_text(content);
    // UTF-8 validity only matters for a file with hits, so only such a file pays for the check.
    if (pending_.empty()) return;
    if (is_valid_utf8(content)) {
      for (SearchResult& hit : pending_) results_.push_back(std::move(hit));
    }
    pending_.clear();
  }

  // Reads the file into buffer_ with one read in the usual case: asking for one byte more than
  // its size shows the end of file without a second call. Returns the length, or 0 on failure.
  std::size_t read_whole(int fd, std::size_t size) {
    const std::size_t want = std::min<std::size_t>(size + 1, kMaxTextFileBytes + 1);
    if (capacity_ < want) {
      capacity_ = std::max(want, std::min<std::size_t>(capacity_ * 2, kMaxTextFileBytes + 1));
      buffer_.reset(new char[capacity_]);  // not zero-filled: every byte used is read first
    }
    std::size_t filled = 0;
    while (filled < want) {
      const ssize_t got = ::read(fd, buffer_.get() + filled, want - filled);
      if (got < 0) {
        if (errno == EINTR) continue;
        return 0;
      }
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
      if (filled == size) break;  // the size the file had: its end, as far as this search goes
    }
    return filled;
  }

  void search_text(std::string_view content) {
    const char* const begin = content.data();
    const char* const end = begin + content.size();
    const char* pos = begin;  // always the start of a line
    const char* counted_to = begin;
    std::uint64_t line_number = 1;
    while (pos < end && !full()) {
      const char* event = scanner_.next_event(pos, end);
      if (event == end) break;
      const auto* before = static_cast<const char*>(::memrchr(pos, '\n', static_cast<std::size_t>(event - pos)));
      const char* line_start = before == nullptr ? pos : before + 1;
      const auto* newline = static_cast<const char*>(::memchr(event, '\n', static_cast<std::size_t>(end - event)));
      const char* line_end = newline == nullptr ? end : newline;
      if (newline != nullptr && line_end > line_start && line_end[-1] == '\r') --line_end;
      line_number += static_cast<std::uint64_t>(std::count(counted_to, line_start, '\n'));
      counted_to = line_start;
      match_line(std::string_view(line_start, static_cast<std::size_t>(line_end - line_start)), line_number);
      pos = newline == nullptr ? end : newline + 1;
    }
  }

  void match_line(std::string_view line, std::uint64_t line_number) {
    std::size_t offset;
    if (is_ascii(line)) {
      if (!scanner_.ascii_needle()) return;
      const char* end = line.data() + line.size();
      const char* hit = scanner_.find_in_ascii_line(line.data(), end);
      if (hit == end) return;
      offset = static_cast<std::size_t>(hit - line.data());
    } else {
      const std::string_view lowered = lower_.lower(line);
      const void* hit = ::memmem(lowered.data(), lowered.size(), needle_.data(), needle_.size());
      if (hit == nullptr) return;
      offset = static_cast<std::size_t>(static_cast<const char*>(hit) - lowered.data());
    }
    if (pending_.empty()) file_path_ = to_utf8_lossy(path_);
    pending_.push_back({file_path_, line_number, offset + 1, std::string(trim_white_space(line))});
  }

  std::string needle_;
  EventScanner scanner_;
  LowerCaser lower_;
  std::string path_;  // the entry being visited, bytes as on disk
  std::string file_path_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::vector<SearchResult> pending_;  // hits of the current file, kept once it proves to be UTF-8
  std::vector<SearchResult> results_;
  std::stop_token stop_;
};

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto start = static_cast<std::int32_t>(0);
  auto stop = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  while (start < stop) {
    std::int32_t next = start;
    UChar32 c;
    U8_NEXT(bytes, next, stop, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  while (stop > start) {
    std::int32_t previous = stop;
    UChar32 c;
    U8_PREV(bytes, start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    stop = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start));
}

std::vector<SearchResult> search_in_workspace(std::string query, std::string root_path, std::stop_token stop) {
  if (trim_white_space(query).empty()) return {};
  LowerCaser lower;
  std::string needle(lower.lower(query));
  // A line never holds a line feed, so such a needle cannot match; nothing needs reading.
  if (needle.empty() || needle.find('\n') != std::string::npos) return {};
  Searcher searcher(std::move(needle), std::move(stop));
  searcher.search_root(std::move(root_path));
  return searcher.take_results();
}

std::string to_json(const std::vector<SearchResult>& results) {
  std::string out;
  out.push_back('[');
  for (std::size_t i = 0; i < results.size(); ++i) {
    const SearchResult& hit = results[i];
    if (i != 0) out.push_back(',');
    out.append("{\"filePath\":");
    append_json_string(out, hit.file_path);
    out.append(",\"line\":");
    out.append(std::to_string(hit.line));
    out.append(",\"column\":");
    out.append(std::to_string(hit.column));
    out.append(",\"preview\":");
    append_json_string(out, hit.preview);
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

}  // namespace vellix::files
