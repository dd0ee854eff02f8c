#include "files/find_in_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/json_text.h"
#include "base/utf8.h"
#include "files/file_identity.h"
#include "files/file_tests.h"
#include "files/path_globs.h"
#include "files/unique_fd.h"
#include "platform/platform.h"

namespace vellix::files {

namespace {

// A line longer than this shows a part of itself around its first match.
constexpr std::size_t kLineTextBytes = 400;
constexpr std::size_t kContextBeforeBytes = 80;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// UTF-16 units of valid UTF-8 text.
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

FoundLine found_line(std::string_view line, std::uint64_t number, const std::vector<ByteRange>& ranges) {
  FoundLine out;
  out.line = number;
  out.bytes = ranges;
  std::size_t at = 0;
  std::size_t units = 0;
  for (const ByteRange& range : ranges) {
    units += utf16_length(line.substr(at, range.start - at));
    const std::size_t end_units = units + utf16_length(line.substr(range.start, range.end - range.start));
    out.matches.emplace_back(units, end_units);
    units = end_units;
    at = range.end;
  }
  std::string_view shown = line;
  if (shown.ends_with('\r')) shown.remove_suffix(1);
  std::size_t from = 0;
  if (shown.size() > kLineTextBytes) {
    from = ranges.front().start > kContextBeforeBytes ? ranges.front().start - kContextBeforeBytes : 0;
    while (from < shown.size() && is_continuation(shown[from])) ++from;
    std::size_t to = std::min(shown.size(), from + kLineTextBytes);
    while (to < shown.size() && is_continuation(shown[to])) ++to;
    shown = shown.substr(0, to);
  }
  // Indentation says nothing about the match.
  while (from < shown.size() && (shown[from] == ' ' || shown[from] == '\t') && from < ranges.front().start) {
    ++from;
  }
  out.offset = utf16_length(shown.substr(0, from));
  out.text = std::string(shown.substr(from));
  return out;
}

struct Entry {
  std::string name;
  std::string folded;  // the name with ASCII capitals folded, as the tree sorts
  std::uint32_t listed_at;
  bool is_folder;
  bool is_link;
};

// One place of the tree in its order: a folder, whose entries become known when it is listed, or
// a file, whose matches become known when it is searched.
struct Slot {
  std::atomic<bool> done = false;
  bool is_folder = false;
  bool is_link = false;
  std::string relative;                       // below the root, "" for the root itself
  std::shared_ptr<const IgnoreRules> ignore;  // for a folder: the rules in force in it
  std::vector<std::unique_ptr<Slot>> children;
  std::optional<FoundFile> found;
};

PathNames names_of(std::string_view relative) {
  PathNames names;
  std::size_t start = 0;
  while (start < relative.size()) {
    const auto slash = relative.find('/', start);
    const auto end = slash == std::string_view::npos ? relative.size() : slash;
    names.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The work of one search: the tree's places as tasks, run by a pool of threads that each keep
// their own queue and take from the others' when theirs is empty. A thread takes the newest task,
// of its own queue or another's: the newest is the next place in the tree's order, so that a
// thread goes deep as a sequential walk would and every thread works near the front of the answer.
// (Taking another's oldest, the biggest part of the tree left, searched the end of the tree while
// the caller waited for its start, and a search cut at its limit threw that work away: on 2 cores
// the second thread gained nothing.) The caller's thread is one of them, and takes the results in
// order.
class Search {
 public:
  Search(const FindRequest& request, const FindMatcher& matcher, unsigned threads, std::stop_token stop)
      : request_(request),
        matcher_(matcher),
        include_(request.include),
        exclude_(request.exclude),
        queues_(threads),
        stop_(std::move(stop)) {
    root_ = request.root_path;
    while (root_.size() > 1 && root_.ends_with('/')) root_.pop_back();
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  ~Search() { finish(); }

  Result<FindSummary> run(const std::function<bool(FoundFile&&)>& found) {
    struct stat info {};
    if (::stat(root_.c_str(), &info) != 0) return FindSummary{};
    auto root = std::make_unique<Slot>();
    if (S_ISREG(info.st_mode)) {
      // A file given as the root is searched alone, shown by its name.
      const auto slash = root_.rfind('/');
      root->relative = slash == std::string::npos ? root_ : root_.substr(slash + 1);
      root_.resize(slash == std::string::npos ? 0 : std::max<std::size_t>(slash, 1));
      search_file(*root, 0, UniqueFd(::open(request_.root_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)));
      FindSummary summary;
      if (root->found) deliver(std::move(*root->found), summary, found);
      return summary;
    }
    if (!S_ISDIR(info.st_mode)) return FindSummary{};
    root->is_folder = true;
    push(0, root.get());
    for (unsigned i = 1; i < queues_.size(); ++i) {
      try {
        workers_.emplace_back([this, i] {
          // The window's thread and the page's process must win the processor while a search runs.
          platform::lower_current_thread_priority();
          platform::use_own_descriptor_table();
          work(i);
        });
      } catch (const std::system_error&) {
        break;  // the system will not give more threads: go on with those there are
      }
    }
    FindSummary summary;
    // Depth first through the tree in its order, each place awaited (and helped with) in turn.
    std::vector<std::pair<Slot*, std::size_t>> path;
    await(*root);
    path.emplace_back(root.get(), 0);
    while (!path.empty() && !cut_.load(std::memory_order_relaxed)) {
      auto& [folder, next] = path.back();
      if (next == folder->children.size()) {
        folder->children.clear();
        path.pop_back();
        continue;
      }
      Slot& child = *folder->children[next++];
      await(child);
      if (child.is_folder) {
        path.emplace_back(&child, 0);
      } else if (child.found) {
        if (!deliver(std::move(*child.found), summary, found)) break;
        child.found.reset();
      }
      if (stop_.stop_requested()) break;
    }
    // The workers may still hold places of the tree, which goes with this call.
    finish();
    return summary;
  }

 private:
  struct Queue {
    std::mutex mutex;
    std::deque<Slot*> tasks;
  };

  void finish() {
    cut_.store(true);
    wake_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  // Hands `file` on, cut to the matches still wanted; false once the search should end.
  bool deliver(FoundFile&& file, FindSummary& summary, const std::function<bool(FoundFile&&)>& found) {
    if (summary.matches == kMaxFoundMatches) {
      summary.more = true;
      return false;
    }
    const std::size_t room = kMaxFoundMatches - summary.matches;
    if (file.count > room) {
      summary.more = true;
      std::size_t kept = 0;
      std::size_t line = 0;
      for (; line < file.lines.size() && kept < room; ++line) {
        FoundLine& found_line = file.lines[line];
        if (kept + found_line.matches.size() > room) {
          found_line.matches.resize(room - kept);
          found_line.bytes.resize(room - kept);
          if (!found_line.replacements.empty()) found_line.replacements.resize(room - kept);
        }
        kept += found_line.matches.size();
      }
      file.lines.resize(line);
      file.count = kept;
    }
    summary.matches += file.count;
    summary.files += 1;
    const bool more = !summary.more;
    return found(std::move(file)) && more;
  }

  void push(unsigned worker, Slot* slot) {
    {
      std::lock_guard lock(queues_[worker].mutex);
      queues_[worker].tasks.push_back(slot);
    }
    pending_.fetch_add(1);
    queued_.fetch_add(1);
    if (idle_.load() > 0) {
      std::lock_guard lock(idle_mutex_);
      idle_ready_.notify_one();
    }
  }

  Slot* take(unsigned worker) {
    {
      Queue& own = queues_[worker];
      std::lock_guard lock(own.mutex);
      if (!own.tasks.empty()) {
        Slot* slot = own.tasks.back();
        own.tasks.pop_back();
        queued_.fetch_sub(1);
        return slot;
      }
    }
    for (std::size_t i = 1; i < queues_.size(); ++i) {
      Queue& other = queues_[(worker + i) % queues_.size()];
      std::lock_guard lock(other.mutex);
      if (!other.tasks.empty()) {
        Slot* slot = other.tasks.back();
        other.tasks.pop_back();
        queued_.fetch_sub(1);
        return slot;
      }
    }
    return nullptr;
  }

  // Runs one task if there is one.
  bool run_one(unsigned worker) {
    Slot* slot = take(worker);
    if (slot == nullptr) return false;
    if (!cut_.load(std::memory_order_relaxed) && !stop_.stop_requested()) {
      if (slot->is_folder) {
        list_folder(*slot, worker);
      } else {
        search_file(*slot, worker, open_file(*slot));
      }
    }
    slot->done.store(true);
    if (awaited_.load() == slot) {
      std::lock_guard lock(done_mutex_);
      done_ready_.notify_one();
    }
    if (pending_.fetch_sub(1) == 1) wake_all();
    return true;
  }

  void work(unsigned worker) {
    for (;;) {
      if (run_one(worker)) continue;
      if (pending_.load() == 0 || cut_.load()) return;
      std::unique_lock lock(idle_mutex_);
      idle_.fetch_add(1);
      idle_ready_.wait(lock, [this] { return queued_.load() > 0 || pending_.load() == 0 || cut_.load(); });
      idle_.fetch_sub(1);
    }
  }

  void wake_all() {
    {
      std::lock_guard lock(idle_mutex_);
      idle_ready_.notify_all();
    }
    std::lock_guard lock(done_mutex_);
    done_ready_.notify_all();
  }

  // Waits for `slot`, running tasks meanwhile; with no other thread, this runs the whole search.
  void await(Slot& slot) {
    while (!slot.done.load()) {
      if (run_one(0)) continue;
      awaited_.store(&slot);
      std::unique_lock lock(done_mutex_);
      // Another thread holds the task; new tasks may come meanwhile, which this thread can help with.
      done_ready_.wait_for(lock, std::chrono::milliseconds(1), [&] { return slot.done.load() || queued_.load() > 0; });
      awaited_.store(nullptr);
    }
  }

  std::string full_path(std::string_view relative) const {
    std::string path = root_;
    if (!relative.empty()) append_path_component(path, relative);
    return path;
  }

  UniqueFd open_file(const Slot& slot) const {
    const std::string path = full_path(slot.relative);
    if (!slot.is_link) return UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    // A link is searched when it leads to a regular file; a link to a device or pipe is never opened.
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return {};
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  }

  void list_folder(Slot& folder, unsigned worker) {
    const std::string path = full_path(folder.relative);
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (folder.relative.empty() ? 0 : O_NOFOLLOW);
    UniqueFd fd(::open(path.c_str(), flags));
    if (!fd) return;
    const PathNames here = names_of(folder.relative);
    std::shared_ptr<const IgnoreRules> ignore = folder.ignore;
    if (!request_.search_ignored) {
      UniqueFd rules(::openat(fd.get(), ".gitignore", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
      struct stat info {};
      if (rules && ::fstat(rules.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size < (1 << 20)) {
        std::string text(static_cast<std::size_t>(info.st_size), '\0');
        const ssize_t got = ::read(rules.get(), text.data(), text.size());
        if (got > 0) {
          text.resize(static_cast<std::size_t>(got));
          auto read = std::make_shared<const IgnoreRules>(text, here, ignore);
          if (!read->empty()) ignore = std::move(read);
        }
      }
    }
    folder.ignore = ignore;
    DIR* listing = ::fdopendir(fd.get());
    if (listing == nullptr) return;
    const int dir_fd = fd.release();
    std::vector<Entry> entries;
    std::uint32_t listed = 0;
    PathNames names = here;
    while (const dirent* item = ::readdir(listing)) {
      const char* name = item->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      unsigned char type = item->d_type;
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = IFTODT(info.st_mode);
      }
      // Named pipes, sockets and devices could block or have side effects when opened.
      if (type != DT_DIR && type != DT_REG && type != DT_LNK) continue;
      const bool is_folder = type == DT_DIR;
      // The repository's own store is not the workspace's text.
      if (is_folder && std::strcmp(name, ".git") == 0) continue;
      names.push_back(name);
      const bool left_out = (ignore && ignore->ignores(names, is_folder)) ||
                            (!exclude_.empty() && exclude_.matches(names)) ||
                            (!is_folder && !include_.empty() && !include_.matches(names));
      names.pop_back();
      if (left_out) continue;
      Entry entry{name, {}, listed++, is_folder, type == DT_LNK};
      entry.folded = entry.name;
      for (char& c : entry.folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
      }
      entries.push_back(std::move(entry));
    }
    ::closedir(listing);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.is_folder != b.is_folder) return a.is_folder;
      if (const int order = a.folded.compare(b.folded); order != 0) return order < 0;
      return a.listed_at < b.listed_at;
    });
    folder.children.reserve(entries.size());
    for (Entry& entry : entries) {
      auto child = std::make_unique<Slot>();
      child->is_folder = entry.is_folder;
      child->is_link = entry.is_link;
      child->relative = folder.relative;
      append_path_component(child->relative, entry.name);
      if (child->relative.front() == '/') child->relative.erase(0, 1);
      child->ignore = ignore;
      folder.children.push_back(std::move(child));
    }
    // The newest task of a queue runs first: the first entry goes in last.
    for (auto child = folder.children.rbegin(); child != folder.children.rend(); ++child) push(worker, child->get());
  }

  void search_file(Slot& slot, unsigned worker, UniqueFd file) {
    if (!file) return;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (exceeds_size_limit(size) || size == 0) return;
    // Grown without being zeroed first: a string's resize writes every new byte, which the read
    // that follows writes again.
    thread_local std::unique_ptr<char[]> buffer;
    thread_local std::size_t capacity = 0;
    // One byte more than the size shows the end of the file without a second read.
    const std::size_t want = static_cast<std::size_t>(size) + 1;
    if (capacity < want) {
      capacity = std::max(want, std::min<std::size_t>(capacity * 2, kMaxTextFileBytes + 1));
      buffer = std::make_unique_for_overwrite<char[]>(capacity);
    }
    std::size_t filled = 0;
    while (filled < want) {
      const ssize_t got = ::read(file.get(), buffer.get() + filled, want - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return;
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    if (filled == 0 || filled > kMaxTextFileBytes) return;
    const std::string_view content(buffer.get(), filled);
    if (looks_binary(content) || !matcher_.may_match(content)) return;
    FoundFile found;
    find_in_text(matcher_, content, kMaxFoundMatches + 1, found,
                 request_.replacement ? &*request_.replacement : nullptr);
    // UTF-8 validity only matters for a file with matches, so only such a file pays for the check.
    if (found.count == 0 || !is_valid_utf8(content)) return;
    found.relative_path = to_utf8_lossy(slot.relative);
    found.path = to_utf8_lossy(full_path(slot.relative));
    found.identity = identity_token(info);
    slot.found = std::move(found);
    static_cast<void>(worker);
  }

  const FindRequest& request_;
  const FindMatcher& matcher_;
  const GlobList include_;
  const GlobList exclude_;
  std::string root_;
  std::vector<Queue> queues_;
  std::vector<std::thread> workers_;
  std::stop_token stop_;
  std::atomic<std::size_t> pending_ = 0;  // tasks queued or running
  std::atomic<std::size_t> queued_ = 0;   // tasks in the queues
  std::atomic<unsigned> idle_ = 0;
  std::atomic<bool> cut_ = false;  // the answer is complete: what is left goes undone
  std::atomic<const Slot*> awaited_ = nullptr;
  std::mutex idle_mutex_;
  std::condition_variable idle_ready_;
  std::mutex done_mutex_;
  std::condition_variable done_ready_;
};

}  // namespace

void find_in_text(const FindMatcher& matcher, std::string_view text, std::size_t limit, FoundFile& out,
                  const std::string* replacement) {
  if (matcher.matches_nothing()) return;
  std::size_t pos = 0;
  std::size_t counted_to = 0;
  std::uint64_t line_number = 1;
  std::vector<ByteRange> ranges;
  while (pos < text.size() && out.count < limit) {
    const std::size_t hit = matcher.first_match(text, pos);
    if (hit == std::string_view::npos) break;
    const char* before = platform::last_byte_before(text.data() + pos, text.data() + hit, '\n');
    const std::size_t line_start = before == nullptr ? pos : static_cast<std::size_t>(before - text.data()) + 1;
    const auto* newline = static_cast<const char*>(std::memchr(text.data() + hit, '\n', text.size() - hit));
    const std::size_t line_end = newline == nullptr ? text.size() : static_cast<std::size_t>(newline - text.data());
    line_number += static_cast<std::uint64_t>(std::count(text.data() + counted_to, text.data() + line_start, '\n'));
    counted_to = line_start;
    ranges.clear();
    matcher.line_matches(text, line_start, line_end, limit - out.count, ranges);
    if (!ranges.empty()) {
      for (ByteRange& range : ranges) {
        range.start -= line_start;
        range.end -= line_start;
      }
      out.count += ranges.size();
      const std::string_view line = text.substr(line_start, line_end - line_start);
      out.lines.push_back(found_line(line, line_number, ranges));
      if (replacement != nullptr) {
        for (const ByteRange& range : ranges) {
          out.lines.back().replacements.push_back(matcher.replacement_for(line, range, *replacement));
        }
      }
    }
    pos = line_end + 1;
  }
}

Result<FindSummary> find_in_files(const FindRequest& request, unsigned threads, std::stop_token stop,
                                  const std::function<bool(FoundFile&&)>& found) {
  auto matcher = FindMatcher::make(request.query);
  if (!matcher) return fail(matcher.error());
  if (matcher.value()->matches_nothing()) return FindSummary{};
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  Search search(request, *matcher.value(), threads, std::move(stop));
  return search.run(found);
}

void append_found_file_json(std::string& out, const FoundFile& file) {
  out.append("{\"path\":");
  append_json_string(out, file.path);
  out.append(",\"relativePath\":");
  append_json_string(out, file.relative_path);
  out.append(",\"identity\":");
  append_json_string(out, file.identity);
  out.append(",\"count\":");
  out.append(std::to_string(file.count));
  out.append(",\"lines\":[");
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    const FoundLine& line = file.lines[i];
    if (i != 0) out.push_back(',');
    out.append("{\"line\":");
    out.append(std::to_string(line.line));
    out.append(",\"text\":");
    append_json_string(out, line.text);
    out.append(",\"offset\":");
    out.append(std::to_string(line.offset));
    out.append(",\"matches\":[");
    for (std::size_t m = 0; m < line.matches.size(); ++m) {
      if (m != 0) out.push_back(',');
      out.push_back('[');
      out.append(std::to_string(line.matches[m].first));
      out.push_back(',');
      out.append(std::to_string(line.matches[m].second));
      out.push_back(']');
    }
    out.push_back(']');
    if (!line.replacements.empty()) {
      out.append(",\"replacements\":[");
      for (std::size_t m = 0; m < line.replacements.size(); ++m) {
        if (m != 0) out.push_back(',');
        append_json_string(out, line.replacements[m]);
      }
      out.push_back(']');
    }
    out.push_back('}');
  }
  out.append("]}");
}

namespace {

struct Session {
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable changed;
  std::string files;  // file objects found since the last take, comma-separated
  FindSummary summary;
  bool done = false;
  std::thread thread;
};

struct Sessions {
  std::mutex mutex;
  std::map<std::uint64_t, std::shared_ptr<Session>> running;
  std::uint64_t last = 0;
};

// Never destroyed: a search still running at exit must not find it gone.
Sessions& sessions() {
  static auto* all = new Sessions();
  return *all;
}

void end_session(const std::shared_ptr<Session>& session) {
  session->stop.request_stop();
  if (session->thread.joinable()) session->thread.join();
}

}  // namespace

Result<std::uint64_t> start_find(FindRequest request) {
  // A pattern RE2 cannot read is answered at once, with its error.
  auto matcher = FindMatcher::make(request.query);
  if (!matcher) return fail(matcher.error());
  std::vector<std::shared_ptr<Session>> older;
  auto session = std::make_shared<Session>();
  std::uint64_t id;
  {
    Sessions& all = sessions();
    std::lock_guard lock(all.mutex);
    for (auto& [number, running] : all.running) older.push_back(std::move(running));
    all.running.clear();
    id = ++all.last;
    all.running.emplace(id, session);
  }
  for (const auto& old : older) end_session(old);
  session->thread = std::thread([session, request = std::move(request)] {
    platform::lower_current_thread_priority();
    auto result = find_in_files(request, 0, session->stop.get_token(), [&](FoundFile&& file) {
      std::lock_guard lock(session->mutex);
      if (!session->files.empty()) session->files.push_back(',');
      append_found_file_json(session->files, file);
      session->summary.matches += file.count;
      session->summary.files += 1;
      session->changed.notify_all();
      return true;
    });
    std::lock_guard lock(session->mutex);
    if (result) session->summary.more = result.value().more;
    session->done = true;
    session->changed.notify_all();
  });
  return id;
}

Result<std::string> take_found(std::uint64_t search, unsigned wait_ms) {
  std::shared_ptr<Session> session;
  {
    Sessions& all = sessions();
    std::lock_guard lock(all.mutex);
    const auto found = all.running.find(search);
    if (found != all.running.end()) session = found->second;
  }
  if (!session) return fail("search superseded by a newer search");
  std::string out = "{\"files\":[";
  bool done;
  {
    std::unique_lock lock(session->mutex);
    session->changed.wait_for(lock, std::chrono::milliseconds(wait_ms),
                              [&] { return session->done || !session->files.empty(); });
    out.append(session->files);
    session->files.clear();
    done = session->done;
    out.append("],\"matches\":" + std::to_string(session->summary.matches));
    out.append(",\"fileCount\":" + std::to_string(session->summary.files));
    out.append(std::string(",\"more\":") + (session->summary.more ? "true" : "false"));
    out.append(std::string(",\"done\":") + (done ? "true" : "false") + "}");
  }
  if (done) {
    {
      Sessions& all = sessions();
      std::lock_guard lock(all.mutex);
      all.running.erase(search);
    }
    end_session(session);
  }
  return out;
}

void cancel_find(std::uint64_t search) {
  std::shared_ptr<Session> session;
  {
    Sessions& all = sessions();
    std::lock_guard lock(all.mutex);
    const auto found = all.running.find(search);
    if (found == all.running.end()) return;
    session = std::move(found->second);
    all.running.erase(found);
  }
  end_session(session);
}

}  // namespace vellix::files
