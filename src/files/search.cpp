#include "files/search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/json_text.h"
#include "base/utf8.h"
#include "files/file_tests.h"
#include "files/unique_fd.h"
#include "platform/platform.h"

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

// Written by hand: none of our libraries scans for a needle under case folding. ICU folds case
// exactly but only by converting the whole text first, which made search several times slower
// than reading the files; the scan below converts only the lines where a match may lie.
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
#if defined(__x86_64__)
    if (wide_) return next_event_wide(p, end);
#endif
    return next_event_narrow(p, end);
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
#if defined(__x86_64__)
  // next_event 32 bytes at a time, on processors with AVX2; the rest goes to the narrow scan.
  __attribute__((target("avx2"))) const char* next_event_wide(const char* p, const char* end) const {
    // Every load below stays inside [p, end): the last 32 + farthest bytes go to the narrow scan.
    const std::size_t reach = std::max<std::size_t>(farthest_, 1) + 32;
    if (static_cast<std::size_t>(end - p) >= reach) {
      const char* last_block = end - reach;
      if (!ascii_needle_) {
        for (; p <= last_block; p += 32) {
          const unsigned mask =
              static_cast<unsigned>(_mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
          if (mask != 0) return p + __builtin_ctz(mask);
        }
      } else {
        const __m256i want_first = _mm256_set1_epi8(needle_[first_at_]);
        const __m256i want_second = _mm256_set1_epi8(needle_[second_at_]);
        const __m256i fold_first = _mm256_set1_epi8(is_ascii_letter(needle_[first_at_]) ? 0x20 : 0);
        const __m256i fold_second = _mm256_set1_epi8(is_ascii_letter(needle_[second_at_]) ? 0x20 : 0);
        const bool watch_specials = watch_dotted_i_ || watch_kelvin_;
        for (; p <= last_block; p += 32) {
          const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + first_at_));
          const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + second_at_));
          unsigned mask = static_cast<unsigned>(
              _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, fold_first), want_first),
                                                    _mm256_cmpeq_epi8(_mm256_or_si256(b, fold_second), want_second))));
          if (watch_specials) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
            __m256i found = _mm256_setzero_si256();
            if (watch_dotted_i_) {
              found = _mm256_or_si256(
                  found, _mm256_and_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xC4))),
                                          _mm256_cmpeq_epi8(y, _mm256_set1_epi8(static_cast<char>(0xB0)))));
            }
            if (watch_kelvin_) {
              found = _mm256_or_si256(
                  found, _mm256_and_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xE2))),
                                          _mm256_cmpeq_epi8(y, _mm256_set1_epi8(static_cast<char>(0x84)))));
            }
            mask |= static_cast<unsigned>(_mm256_movemask_epi8(found));
          }
          while (mask != 0) {
            const char* at = p + __builtin_ctz(mask);
            if (is_event(at, end)) return at;
            mask &= mask - 1;
          }
        }
      }
    }
    return next_event_narrow(p, end);
  }
#endif

  const char* next_event_narrow(const char* p, const char* end) const {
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
          unsigned mask = static_cast<unsigned>(
              _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold_first), want_first),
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
#if defined(__x86_64__)
  bool wide_ = __builtin_cpu_supports("avx2");
#endif
};

// Reads and searches one file at a time; each thread has its own, for the buffer and the case mapper.
class FileSearcher {
 public:
  FileSearcher(std::string_view needle, const EventScanner& scanner) : needle_(needle), scanner_(scanner) {}
  FileSearcher(const FileSearcher&) = delete;
  FileSearcher& operator=(const FileSearcher&) = delete;

  // Appends the file's first `limit` hits to `hits` when it passes the text tests. The path
  // reported is `folder` joined with `name`, or `folder` alone when `name` is empty.
  void search_file(UniqueFd file, std::string_view folder, std::string_view name, std::size_t limit,
                   std::vector<SearchResult>& hits) {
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
    folder_ = folder;
    name_ = name;
    limit_ = limit;
    search_text(content);
    // UTF-8 validity only matters for a file with hits, so only such a file pays for the check.
    if (pending_.empty()) return;
    if (is_valid_utf8(content)) {
      for (SearchResult& hit : pending_) hits.push_back(std::move(hit));
    }
    pending_.clear();
  }

 private:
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
    while (pos < end && pending_.size() < limit_) {
      const char* event = scanner_.next_event(pos, end);
      if (event == end) break;
      const auto* before = platform::last_byte_before(pos, event, '\n');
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
      const char* hit = platform::find_bytes(lowered.data(), lowered.size(), needle_.data(), needle_.size());
      if (hit == nullptr) return;
      offset = static_cast<std::size_t>(hit - lowered.data());
    }
    if (pending_.empty()) {
      std::string raw(folder_);
      if (!name_.empty()) append_path_component(raw, name_);
      file_path_ = to_utf8_lossy(raw);
    }
    pending_.push_back({file_path_, line_number, offset + 1, std::string(trim_white_space(line))});
  }

  std::string_view needle_;
  const EventScanner& scanner_;
  LowerCaser lower_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::string_view folder_;
  std::string_view name_;
  std::size_t limit_ = 0;
  std::string file_path_;
  std::vector<SearchResult> pending_;  // hits of the current file, kept once it proves to be UTF-8
};

// A folder of the walk, open, with its path; shared by the files in it that wait to be searched.
struct Folder {
  UniqueFd fd;
  std::string path;  // bytes as on disk
};

// A file (or a link) found by the walk, to be opened relative to its folder.
struct Candidate {
  std::shared_ptr<const Folder> folder;
  std::string name;
  unsigned char type = DT_UNKNOWN;  // DT_REG or DT_LNK
};

UniqueFd open_candidate(const Candidate& candidate) {
  const int folder = candidate.folder->fd.get();
  const char* name = candidate.name.c_str();
  if (candidate.type == DT_REG) {
    return UniqueFd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  }
  // A link is searched when it leads to a regular file; a link to a device or pipe is never opened.
  struct stat target {};
  if (::fstatat(folder, name, &target, 0) != 0 || !S_ISREG(target.st_mode)) return {};
  return UniqueFd(::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

// Walks a folder depth first in listing order and hands every candidate file, in that order, to
// `sink.file`, which answers false to end the walk. `sink.listing` is called before each folder
// below the top is read.
class Walker {
 public:
  Walker(std::string root, std::stop_token stop) : path_(std::move(root)), stop_(std::move(stop)) {}

  template <typename Sink>
  void walk(UniqueFd root, Sink&& sink) {
    std::vector<Level> levels;
    auto current = std::make_shared<Folder>(Folder{std::move(root), path_});
    if (!enter(current->fd, levels)) return;
    while (!levels.empty() && !stop_.stop_requested()) {
      Level& level = levels.back();
      if (level.next == level.items.size()) {
        levels.pop_back();
        if (levels.empty()) break;
        path_.resize(levels.back().path_length);
        UniqueFd parent(::openat(current->fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
        struct stat info {};
        // The folder was moved away meanwhile: what is left of the walk can no longer be reached.
        if (!parent || ::fstat(parent.get(), &info) != 0 || info.st_dev != levels.back().dev ||
            info.st_ino != levels.back().ino) {
          break;
        }
        current = std::make_shared<Folder>(Folder{std::move(parent), path_});
        continue;
      }
      Item& item = level.items[level.next++];
      path_.resize(level.path_length);
      if (item.type == DT_DIR) {
        UniqueFd entry(
            ::openat(current->fd.get(), item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        // Without search permission nothing in it can be opened, and the walk could not
        // climb back out of it through "..".
        if (!entry || ::faccessat(entry.get(), ".", X_OK, AT_EACCESS) != 0) continue;
        append_path_component(path_, item.name);
        sink.listing();
        // `level` may be gone after this: the vector grew.
        if (enter(entry, levels)) current = std::make_shared<Folder>(Folder{std::move(entry), path_});
      } else if (!sink.file(Candidate{current, std::move(item.name), item.type})) {
        break;
      }
    }
  }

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

  std::string path_;  // the folder being listed, bytes as on disk
  std::stop_token stop_;
};

// The walk with every file searched on the calling thread.
std::vector<SearchResult> search_sequentially(const std::string& needle, const EventScanner& scanner, Walker& walker,
                                              UniqueFd root, const std::stop_token& stop) {
  struct Sink {
    FileSearcher searcher;
    const std::stop_token& stop;
    std::vector<SearchResult> results;
    bool file(const Candidate& candidate) {
      searcher.search_file(open_candidate(candidate), candidate.folder->path, candidate.name,
                           kMaxSearchResults - results.size(), results);
      return results.size() < kMaxSearchResults && !stop.stop_requested();
    }
    void listing() {}
  } sink{{needle, scanner}, stop, {}};
  walker.walk(std::move(root), sink);
  return std::move(sink.results);
}

// The walk on the calling thread, the files searched by a pool of workers. The walk hands the
// files over in batches of consecutive files, so that the threads meet seldom, and runs at most
// `window` batches ahead of the first batch whose hits are not yet known, so memory and open
// descriptors stay bounded whatever the tree. The worker that finishes that first batch takes
// the hits of the finished batches in walk order, and the walk and the work stop as soon as the
// first 200 in that order are known.
class ParallelSearch {
 public:
  ParallelSearch(const std::string& needle, const EventScanner& scanner, std::size_t window, std::size_t batch,
                 std::stop_token stop)
      : needle_(needle), scanner_(scanner), slots_(window), batch_size_(batch), stop_(std::move(stop)) {}
  ParallelSearch(const ParallelSearch&) = delete;
  ParallelSearch& operator=(const ParallelSearch&) = delete;

  // Starts up to `count` workers; false when none could be started.
  bool start(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // the system will not give more threads: go on with those there are
      }
    }
    return !workers_.empty();
  }

  std::vector<SearchResult> run(Walker& walker, UniqueFd root) {
    struct Sink {
      ParallelSearch& search;
      bool file(Candidate&& candidate) { return search.add(std::move(candidate)); }
      // Reading a folder takes a while: workers with nothing to do get the files found so far.
      void listing() {
        if (search.idle_workers_.load(std::memory_order_relaxed) > 0) search.submit();
      }
    } sink{*this};
    walker.walk(std::move(root), sink);
    if (submit()) {
      std::unique_lock lock(mutex_);
      wait_for_merge(lock, pushed_);
    }
    finish();
    return std::move(results_);
  }

  ~ParallelSearch() { finish(); }

 private:
  struct Slot {
    std::vector<Candidate> files;
    std::vector<SearchResult> hits;
    bool done = false;
  };

  Slot& slot(std::uint64_t index) { return slots_[index % slots_.size()]; }
  bool full() const { return results_.size() >= kMaxSearchResults; }

  bool add(Candidate&& candidate) {
    batch_.push_back(std::move(candidate));
    return batch_.size() < batch_size_ || submit();
  }

  // Queues the batch for the workers; false once the walk should end.
  bool submit() {
    bool wake;
    {
      std::unique_lock lock(mutex_);
      // When the window is full, wait until half of it is free, so that the walk wakes once for
      // many batches rather than once for each.
      if (pushed_ - merged_ >= slots_.size()) wait_for_merge(lock, pushed_ - slots_.size() / 2);
      if (full() || stop_.stop_requested()) return false;
      if (batch_.empty()) return true;
      Slot& next = slot(pushed_++);
      std::swap(next.files, batch_);
      next.done = false;
      wake = idle_workers_.load(std::memory_order_relaxed) > 0;
    }
    batch_.clear();
    if (wake) ready_.notify_one();
    return true;
  }

  // Waits until the hits of the batches before `target` are merged, 200 hits are known or a stop
  // is requested.
  void wait_for_merge(std::unique_lock<std::mutex>& lock, std::uint64_t target) {
    walk_wants_ = target;
    walk_waiting_ = true;
    merged_enough_.wait(lock, stop_, [&] { return merged_ >= target || full(); });
    walk_waiting_ = false;
  }

  void work() {
    // The window's thread and the page's process must win the processor while a search runs.
    platform::lower_current_thread_priority();
    FileSearcher searcher(needle_, scanner_);
    std::vector<Candidate> files;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (claimed_ == pushed_) {
        if (closing_) return;
        idle_workers_.fetch_add(1, std::memory_order_relaxed);
        ready_.wait(lock, [this] { return claimed_ < pushed_ || closing_; });
        idle_workers_.fetch_sub(1, std::memory_order_relaxed);
        continue;
      }
      const std::uint64_t index = claimed_++;
      Slot& claimed = slot(index);
      std::swap(files, claimed.files);
      lock.unlock();
      std::vector<SearchResult> hits;
      for (const Candidate& candidate : files) {
        // The hits merged so far come before this batch: only the rest of the 200 can be needed.
        const std::size_t wanted = kMaxSearchResults - merged_hits_.load(std::memory_order_relaxed);
        // Files past the cut, or after a stop, are passed over unread.
        if (hits.size() >= wanted || cut_.load(std::memory_order_relaxed) || stop_.stop_requested()) break;
        searcher.search_file(open_candidate(candidate), candidate.folder->path, candidate.name, wanted - hits.size(),
                             hits);
      }
      files.clear();  // the folders' descriptors may close now, outside the lock
      lock.lock();
      claimed.hits = std::move(hits);
      claimed.done = true;
      if (index == merged_) merge_done();
    }
  }

  // Takes the hits of the finished batches at the head of the window, in walk order. Under the lock.
  void merge_done() {
    // After a stop, files are passed over unread: what is merged from then on would leave gaps.
    if (stop_.stop_requested()) return;
    while (merged_ < pushed_ && !full()) {
      Slot& head = slot(merged_);
      if (!head.done) break;
      ++merged_;
      for (SearchResult& hit : head.hits) {
        if (full()) break;
        results_.push_back(std::move(hit));
      }
      head.hits.clear();
    }
    merged_hits_.store(results_.size(), std::memory_order_relaxed);
    if (full()) cut_.store(true, std::memory_order_relaxed);
    if (walk_waiting_ && (merged_ >= walk_wants_ || full())) merged_enough_.notify_one();
  }

  // Ends the workers once they are done with the files they hold.
  void finish() {
    if (workers_.empty()) return;
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    cut_.store(true, std::memory_order_relaxed);
    ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  const std::string& needle_;
  const EventScanner& scanner_;
  std::vector<Slot> slots_;
  const std::size_t batch_size_;
  std::stop_token stop_;
  std::vector<Candidate> batch_;  // the walk's next batch, filled outside the lock
  std::mutex mutex_;
  std::condition_variable ready_;              // a batch was queued, or the search is closing
  std::condition_variable_any merged_enough_;  // what the walk waits for was merged (or a stop)
  std::uint64_t pushed_ = 0;                   // batches queued by the walk
  std::uint64_t claimed_ = 0;                  // batches taken by a worker
  std::uint64_t merged_ = 0;                   // batches whose hits are in results_
  std::uint64_t walk_wants_ = 0;
  bool walk_waiting_ = false;
  bool closing_ = false;
  std::atomic<unsigned> idle_workers_ = 0;    // changed under the lock, read without it as a hint
  std::atomic<bool> cut_ = false;             // 200 hits are known, or the search is over
  std::atomic<std::size_t> merged_hits_ = 0;  // results_.size(), read without the lock
  std::vector<SearchResult> results_;
  std::vector<std::thread> workers_;
};

// How the files are handed to `workers` workers: batches of up to 16 files, and a window of
// batches big enough to keep every worker busy past a large file, yet small enough that the
// descriptors of the folders it holds stay far below the process's limit.
struct Sharing {
  std::size_t window;  // batches
  std::size_t batch;   // files
};

Sharing sharing_for(unsigned workers) {
  std::size_t files = 64 * static_cast<std::size_t>(workers);
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const auto spare = limit.rlim_cur > 32 ? static_cast<std::size_t>(limit.rlim_cur - 16) / 2 : 8;
    files = std::min(files, spare);
  }
  const std::size_t batch = std::clamp<std::size_t>(files / (4 * static_cast<std::size_t>(workers)), 1, 16);
  return {std::max<std::size_t>(2, files / batch), batch};
}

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
  return search_in_workspace_on(std::thread::hardware_concurrency(), std::move(query), std::move(root_path),
                                std::move(stop));
}

std::vector<SearchResult> search_in_workspace_on(unsigned threads, std::string query, std::string root_path,
                                                 std::stop_token stop) {
  if (trim_white_space(query).empty()) return {};
  std::string needle;
  {
    LowerCaser lower;
    needle = lower.lower(query);
  }
  // A line never holds a line feed, so such a needle cannot match; nothing needs reading.
  if (needle.empty() || needle.find('\n') != std::string::npos) return {};
  const EventScanner scanner(needle);

  struct stat info {};
  if (::stat(root_path.c_str(), &info) != 0) return {};
  if (S_ISREG(info.st_mode)) {
    std::vector<SearchResult> results;
    FileSearcher searcher(needle, scanner);
    searcher.search_file(UniqueFd(::open(root_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)), root_path,
                         {}, kMaxSearchResults, results);
    return results;
  }
  if (!S_ISDIR(info.st_mode)) return {};
  // The root is searched whatever its name: the tree of the same folder shows its content.
  UniqueFd root(::open(root_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  if (!root) return {};
  Walker walker(root_path, stop);
  if (threads > 1) {
    const Sharing sharing = sharing_for(threads);
    ParallelSearch search(needle, scanner, sharing.window, sharing.batch, stop);
    if (search.start(static_cast<unsigned>(std::min<std::size_t>(threads, sharing.window)))) {
      return search.run(walker, std::move(root));
    }
  }
  return search_sequentially(needle, scanner, walker, std::move(root), stop);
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
