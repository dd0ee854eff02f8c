#include "files/recovery_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <simdjson.h>

#include "base/json_text.h"
#include "files/fd_io.h"
#include "files/os_error.h"
#include "files/unique_fd.h"
#include "platform/platform.h"

namespace vellix::files {

namespace {

constexpr std::string_view kMagic = "VELLIX-RECOVERY 1\n";
constexpr std::string_view kSuffix = ".journal";
constexpr std::string_view kDamagedSuffix = ".damaged";
constexpr std::string_view kTempMark = ".tmp-";
// A header is one object of plain members: anything nested in it was not written by us.
constexpr std::size_t kMaxHeaderDepth = 2;

// Text above 1 GiB is summed in steps, each continuing from the last: 2.5 GiB takes chunks of 1, 1
// and 0.5. Empty text gives 0.
std::uint32_t crc_of(std::string_view bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB per call.
  while (!bytes.empty()) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), chunk);
    bytes.remove_prefix(chunk);
  }
  return static_cast<std::uint32_t>(crc);
}

std::uint32_t adler_of(std::string_view bytes) {
  uLong sum = ::adler32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
    sum = ::adler32(sum, reinterpret_cast<const Bytef*>(bytes.data()), chunk);
    bytes.remove_prefix(chunk);
  }
  return static_cast<std::uint32_t>(sum);
}

bool ends_with(std::string_view text, std::string_view tail) { return text.ends_with(tail); }

// O_NONBLOCK keeps a named pipe from stalling the open before fstat can reject it. The size is
// taken once: a file that shrinks meanwhile gives fewer bytes, and growth is not read.
Result<std::string> read_whole(int folder_fd, const char* name) {
  UniqueFd fd(::openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
  if (!fd) return os_failure();
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return os_failure();
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done_bytes = 0;
  while (done_bytes < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done_bytes, bytes.size() - done_bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_failure();
    if (n == 0) break;
    done_bytes += static_cast<std::size_t>(n);
  }
  bytes.resize(done_bytes);
  return bytes;
}

}  // namespace

std::string journal_file_name(std::string_view key) {
  // Two independent 32-bit sums of the key: names stay short whatever the path's length.
  char name[32];
  // Sixteen hex digits and the terminator fit in the buffer. The key "a" gives
  // "e8b7be4300620062.journal".
  std::snprintf(name, sizeof name, "%08x%08x", crc_of(key), adler_of(key));
  return std::string(name) + std::string(kSuffix);
}

void append_entry_fields(std::string& out, const JournalEntry& entry) {
  out += "\"key\":";
  append_json_string(out, entry.key);
  out += ",\"path\":";
  append_json_string(out, entry.path);
  out += ",\"name\":";
  append_json_string(out, entry.name);
  out += ",\"language\":";
  append_json_string(out, entry.language);
  out += ",\"identity\":";
  append_json_string(out, entry.identity);
}

std::string encode_journal_entry(const JournalEntry& entry) {
  std::string out(kMagic);
  out += '{';
  append_entry_fields(out, entry);
  // Counts bytes, not characters: a text of one "é" has length 2.
  out += ",\"length\":" + std::to_string(entry.content.size());
  out += ",\"crc32\":" + std::to_string(crc_of(entry.content));
  out += "}\n";
  // The text follows as it is: no escaping to do for a large document.
  out += entry.content;
  return out;
}

Result<JournalEntry> decode_journal_entry(std::string_view bytes) {
  if (!bytes.starts_with(kMagic)) return fail("not a recovery file");
  bytes.remove_prefix(kMagic.size());
  const auto line_end = bytes.find('\n');
  if (line_end == std::string_view::npos) return fail("the header is cut short");
  const std::string_view header = bytes.substr(0, line_end);
  const std::string_view content = bytes.substr(line_end + 1);

  simdjson::dom::parser parser;
  simdjson::dom::object object;
  if (parser.allocate(header.size(), kMaxHeaderDepth) != simdjson::SUCCESS ||
      parser.parse(simdjson::padded_string(header)).get_object().get(object) != simdjson::SUCCESS) {
    return fail("the header is not readable");
  }
  JournalEntry entry;
  std::string_view text;
  for (auto [key, field] : {std::pair{"key", &entry.key}, std::pair{"path", &entry.path},
                            std::pair{"name", &entry.name}, std::pair{"language", &entry.language}}) {
    if (object[key].get_string().get(text) != simdjson::SUCCESS) return fail(std::string("no ") + key);
    *field = std::string(text);
  }
  // Journals written before the file's version was kept have none: the page then asks at a save.
  if (object["identity"].get_string().get(text) == simdjson::SUCCESS) entry.identity = std::string(text);
  std::uint64_t length = 0;
  std::uint64_t crc = 0;
  if (object["length"].get_uint64().get(length) != simdjson::SUCCESS) return fail("no length");
  if (object["crc32"].get_uint64().get(crc) != simdjson::SUCCESS) return fail("no checksum");
  if (entry.key.empty()) return fail("no key");
  if (length != content.size()) return fail("the text is cut short or too long");
  if (crc != crc_of(content)) return fail("the checksum does not match");
  if (!simdjson::validate_utf8(content.data(), content.size())) return fail("the text is not UTF-8");
  entry.content = std::string(content);
  return entry;
}

namespace {

// Journal file names: "<key's sums>.<owner>.journal" for an owner's entry ("<key's sums>.journal"
// was written before entries had owners, and has none), "<owner>.lock" for an owner's lock, and
// "." + an entry's name + ".tmp-" + random for a write under way.
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::size_t kSumsLength = 16;

std::string owned_name(std::string_view key, std::string_view owner) {
  const std::string plain = journal_file_name(key);
  std::string name(plain, 0, kSumsLength);
  name += '.';
  name += owner;
  name.append(plain, kSumsLength);
  return name;
}

bool is_hex(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

struct EntryName {
  std::string sums;
  std::string owner;  // empty: written before entries had owners, or by something else
};

// Of a name ending in ".journal".
EntryName parse_entry_name(std::string_view name) {
  std::string_view stem = name.substr(0, name.size() - kSuffix.size());
  const auto dot = stem.find('.');
  if (dot == kSumsLength && is_hex(stem.substr(0, dot)) && is_hex(stem.substr(dot + 1))) {
    return {std::string(stem.substr(0, dot)), std::string(stem.substr(dot + 1))};
  }
  return {std::string(stem), {}};
}

Status ensure_private_folder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return done();
  if (errno != EEXIST) return os_failure();
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return os_failure();
  // Never journal through a link or into something that is not a folder of ours.
  if (!S_ISDIR(info.st_mode)) return os_failure(ENOTDIR);
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return os_failure();
  return done();
}

// The folder, locked against other editors' claims and recoveries while this lives.
Result<UniqueFd> lock_folder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return os_failure();
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return os_failure();
  }
  return fd;
}

std::string new_owner_id() {
  std::uint64_t random = 0;
  if (!platform::random_u64(random))
    random = (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(::time(nullptr));
  char id[20];
  std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(random));
  return id;
}

// Whether the owners met in one recovery are still running; an ended owner's lock is held until
// its entries have been taken over, then its lock file goes.
class Owners {
 public:
  explicit Owners(int folder_fd) : folder_fd_(folder_fd) {}
  ~Owners() {
    for (auto& [id, state] : states_) {
      if (state.alive || !state.lock) continue;
      ::unlinkat(folder_fd_, (id + std::string(kLockSuffix)).c_str(), 0);
    }
  }

  bool alive(const std::string& id) {
    if (id.empty()) return false;
    auto found = states_.find(id);
    if (found != states_.end()) return found->second.alive;
    State state;
    state.lock = UniqueFd(
        ::openat(folder_fd_, (id + std::string(kLockSuffix)).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // No lock file: its owner ended normally. A lock nobody holds: its owner was killed.
    state.alive = state.lock && ::flock(state.lock.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    return states_.emplace(id, std::move(state)).first->second.alive;
  }

 private:
  struct State {
    bool alive = false;
    UniqueFd lock;
  };
  int folder_fd_;
  std::map<std::string, State> states_;
};

struct OwnerRegistry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<JournalOwner>> owners;
};

// Outlives the journal's worker (which asks for it first), so that the lock files go only once
// every write is done.
OwnerRegistry& registry() {
  static OwnerRegistry instance;
  return instance;
}

}  // namespace

Result<std::shared_ptr<JournalOwner>> JournalOwner::claim(const std::string& folder) {
  if (Status made = ensure_private_folder(folder); !made) return fail(made.error());
  auto locked = lock_folder(folder);
  if (!locked) return fail(locked.error());
  for (;;) {
    std::string id = new_owner_id();
    const std::string name = id + std::string(kLockSuffix);
    // Made and locked while the folder is locked: nobody sees a lock file of ours not yet held.
    UniqueFd fd(::openat(locked.value().get(), name.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
    if (!fd && errno == EEXIST) continue;
    if (!fd) return os_failure();
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::unlinkat(locked.value().get(), name.c_str(), 0);
      return os_failure(error);
    }
    return std::shared_ptr<JournalOwner>(new JournalOwner(folder, std::move(id), fd.release()));
  }
}

JournalOwner::~JournalOwner() {
  // Gone before the lock is let go: whoever then takes the lock finds the owner ended.
  ::unlink((folder_ + "/" + id_ + std::string(kLockSuffix)).c_str());
  ::close(fd_);
}

Result<std::shared_ptr<JournalOwner>> RecoveryJournal::owner() const {
  if (owner_) return owner_;
  OwnerRegistry& shared = registry();
  std::lock_guard lock(shared.mutex);
  auto& mine = shared.owners[folder_];
  if (!mine) {
    auto claimed = JournalOwner::claim(folder_);
    if (!claimed) return claimed;
    mine = std::move(claimed).value();
  }
  owner_ = mine;
  return owner_;
}

Result<std::string> RecoveryJournal::file_name(std::string_view key) const {
  auto me = owner();
  if (!me) return fail(me.error());
  return owned_name(key, me.value()->id());
}

Status RecoveryJournal::save(const JournalEntry& entry) const {
  if (entry.key.empty()) return fail("the recovery entry has no key");
  if (Status folder = ensure_private_folder(folder_); !folder) return folder;
  auto name = file_name(entry.key);
  if (!name) return fail(name.error());
  const std::string target = folder_ + "/" + name.value();
  std::uint64_t random = 0;
  if (!platform::random_u64(random)) random = ::getpid();
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random));
  const std::string temp = folder_ + "/." + name.value() + std::string(kTempMark) + suffix;

  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
  if (!fd) return os_failure();
  auto give_up = [&](int error) {
    fd.reset();
    ::unlink(temp.c_str());
    return os_failure(error);
  };
  // The umask may only take bits away; 0600 is what the file must have.
  if (::fchmod(fd.get(), 0600) != 0) return give_up(errno);
  if (!write_all(fd.get(), encode_journal_entry(entry))) return give_up(errno);
  if (::fsync(fd.get()) != 0) return give_up(errno);
  if (::close(fd.release()) != 0) return give_up(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return give_up(errno);
  return done();
}

Status RecoveryJournal::discard(std::string_view key) const {
  struct stat info {};
  // Nothing was ever journaled here: no owner to claim.
  if (::lstat(folder_.c_str(), &info) != 0 && errno == ENOENT) return done();
  auto name = file_name(key);
  if (!name) return fail(name.error());
  const std::string target = folder_ + "/" + name.value();
  if (::unlink(target.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) return os_failure();
  return done();
}

Result<JournalContents> RecoveryJournal::load() const {
  JournalContents contents;
  struct stat info {};
  if (::lstat(folder_.c_str(), &info) != 0 && errno == ENOENT) return contents;
  auto me = owner();
  if (!me) return fail(me.error());
  const std::string& my_id = me.value()->id();
  auto locked = lock_folder(folder_);
  if (!locked) return fail(locked.error());
  const int folder = locked.value().get();

  DIR* listing = ::fdopendir(::dup(folder));
  if (listing == nullptr) return os_failure();
  std::vector<std::string> names;
  while (dirent* item = ::readdir(listing)) names.emplace_back(item->d_name);
  ::closedir(listing);
  std::sort(names.begin(), names.end());

  Owners owners(folder);
  std::vector<std::string> mine;
  std::vector<std::string> ended;  // entries of owners no longer running
  for (const std::string& name : names) {
    if (name.starts_with('.') && name.find(kTempMark) != std::string::npos) {
      const std::string entry_name = name.substr(1, name.find(kTempMark) - 1);
      const std::string owner = ends_with(entry_name, kSuffix) ? parse_entry_name(entry_name).owner : std::string();
      // An ended owner's interrupted write; the previous file is whole. A live one's is under way.
      if (owner != my_id && !owners.alive(owner)) ::unlinkat(folder, name.c_str(), 0);
      continue;
    }
    if (ends_with(name, kLockSuffix)) {
      const std::string id = name.substr(0, name.size() - kLockSuffix.size());
      if (id != my_id) static_cast<void>(owners.alive(id));  // an ended owner's lock file goes
      continue;
    }
    if (!ends_with(name, kSuffix)) continue;
    const EntryName parts = parse_entry_name(name);
    if (parts.owner == my_id) {
      mine.push_back(name);
    } else if (!owners.alive(parts.owner)) {
      ended.push_back(name);
    }
  }

  auto set_aside = [&](const std::string& name) {
    ++contents.damaged;
    ::renameat(folder, name.c_str(), folder, (name + std::string(kDamagedSuffix)).c_str());
  };
  auto read_entry = [&](const std::string& name) -> Result<JournalEntry> {
    auto bytes = read_whole(folder, name.c_str());
    if (!bytes) return fail(bytes.error());
    auto entry = decode_journal_entry(bytes.value());
    // A file whose name is not its key's was not written by us for that key.
    if (entry && parse_entry_name(name).sums != parse_entry_name(journal_file_name(entry.value().key)).sums) {
      return fail("the name does not match the key");
    }
    return entry;
  };

  std::set<std::string> keys;
  for (const std::string& name : mine) {
    auto entry = read_entry(name);
    if (!entry) {
      set_aside(name);
      continue;
    }
    keys.insert(entry.value().key);
    contents.entries.push_back(std::move(entry).value());
  }
  for (const std::string& name : ended) {
    auto entry = read_entry(name);
    if (!entry) {
      set_aside(name);
      continue;
    }
    JournalEntry& found = entry.value();
    if (!keys.contains(found.key)) {
      // Taken over under its own key: link first, so that an entry of ours is never replaced.
      const std::string target = owned_name(found.key, my_id);
      if (::linkat(folder, name.c_str(), folder, target.c_str(), 0) == 0) {
        ::unlinkat(folder, name.c_str(), 0);
        keys.insert(found.key);
        contents.entries.push_back(std::move(found));
        continue;
      }
      if (errno != EEXIST) {
        std::fprintf(stderr, "recovery journal: %s\n", os_error_text(errno).c_str());
        continue;
      }
    }
    // Another owner's text for a document already recovered: an untitled document of its own.
    const std::string owner = parse_entry_name(name).owner;
    found.key = "untitled:recovered-" + (owner.empty() ? "" : owner + "-") + parse_entry_name(name).sums;
    found.path.clear();
    found.identity.clear();
    if (keys.contains(found.key)) continue;
    if (Status saved = save(found); !saved) {
      std::fprintf(stderr, "recovery journal: %s\n", saved.error().c_str());
      continue;
    }
    ::unlinkat(folder, name.c_str(), 0);
    keys.insert(found.key);
    contents.entries.push_back(std::move(found));
  }
  return contents;
}

namespace {

struct JournalRequest {
  std::string folder;
  std::string key;
  std::optional<JournalEntry> entry;  // none: discard
};

class JournalWorker {
 public:
  JournalWorker() { registry(); }
  ~JournalWorker() {
    {
      std::unique_lock lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void post(JournalRequest request) {
    {
      std::unique_lock lock(mutex_);
      // A newer request for the same document makes a waiting one pointless.
      std::erase_if(queue_, [&](const JournalRequest& waiting) {
        // Posting A, B, A leaves B, A. A request already being carried out is no longer in the
        // queue and finishes first.
        return waiting.key == request.key && waiting.folder == request.folder;
      });
      queue_.push_back(std::move(request));
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
  }

  void drain() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since run removes a request before carrying it out; busy_
    // covers that gap.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Whatever was asked for is done before the process ends.
      if (queue_.empty()) return;
      JournalRequest request = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      // Disk work happens unlocked, so post never waits for a write.
      lock.unlock();
      RecoveryJournal journal(request.folder);
      const Status status = request.entry ? journal.save(*request.entry) : journal.discard(request.key);
      // A failed request is reported here and dropped; neither the poster nor drain learns of it.
      if (!status) std::fprintf(stderr, "recovery journal: %s\n", status.error().c_str());
      lock.lock();
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<JournalRequest> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// Created on first use and destroyed at normal process exit, where the destructor waits for the
// remaining requests.
JournalWorker& worker() {
  static JournalWorker instance;
  return instance;
}

}  // namespace

void post_journal_save(std::string folder, JournalEntry entry) {
  // Copied before `entry` is moved from.
  std::string key = entry.key;
  worker().post({std::move(folder), std::move(key), std::move(entry)});
}

void post_journal_discard(std::string folder, std::string key) {
  worker().post({std::move(folder), std::move(key), std::nullopt});
}

void drain_journal() { worker().drain(); }

}  // namespace vellix::files
