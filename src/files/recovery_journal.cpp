#include "files/recovery_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <simdjson.h>

#include "core/json_text.h"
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
  if (parser.parse(simdjson::padded_string(header)).get_object().get(object) != simdjson::SUCCESS) {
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

Status RecoveryJournal::ensure_folder() const {
  if (::mkdir(folder_.c_str(), 0700) == 0) return done();
  if (errno != EEXIST) return os_failure();
  struct stat info {};
  if (::lstat(folder_.c_str(), &info) != 0) return os_failure();
  // Never journal through a link or into something that is not a folder of ours.
  if (!S_ISDIR(info.st_mode)) return os_failure(ENOTDIR);
  if ((info.st_mode & 077) != 0 && ::chmod(folder_.c_str(), 0700) != 0) return os_failure();
  return done();
}

Status RecoveryJournal::save(const JournalEntry& entry) const {
  if (Status folder = ensure_folder(); !folder) return folder;
  const std::string name = journal_file_name(entry.key);
  const std::string target = folder_ + "/" + name;
  std::uint64_t random = 0;
  if (!platform::random_u64(random)) random = ::getpid();
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random));
  const std::string temp = folder_ + "/." + name + std::string(kTempMark) + suffix;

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
  const std::string target = folder_ + "/" + journal_file_name(key);
  if (::unlink(target.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) return os_failure();
  return done();
}

Result<JournalContents> RecoveryJournal::load() const {
  JournalContents contents;
  UniqueFd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (!folder) {
    if (errno == ENOENT) return contents;
    return os_failure();
  }
  DIR* listing = ::fdopendir(::dup(folder.get()));
  if (listing == nullptr) return os_failure();
  std::vector<std::string> names;
  while (dirent* item = ::readdir(listing)) names.emplace_back(item->d_name);
  ::closedir(listing);
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    if (name.starts_with('.') && name.find(kTempMark) != std::string::npos) {
      ::unlinkat(folder.get(), name.c_str(), 0);  // an interrupted write; the previous file is whole
      continue;
    }
    if (!ends_with(name, kSuffix)) continue;
    auto bytes = read_whole(folder.get(), name.c_str());
    auto entry = bytes ? decode_journal_entry(bytes.value()) : Result<JournalEntry>(fail(bytes.error()));
    // A file whose name is not its key's was not written by us for that key.
    if (entry && journal_file_name(entry.value().key) != name) entry = fail("the name does not match the key");
    if (!entry) {
      ++contents.damaged;
      ::renameat(folder.get(), name.c_str(), folder.get(), (name + std::string(kDamagedSuffix)).c_str());
      continue;
    }
    contents.entries.push_back(std::move(entry).value());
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
        return waiting.key == request.key && waiting.folder == request.folder;
      });
      queue_.push_back(std::move(request));
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
  }

  void drain() {
    std::unique_lock lock(mutex_);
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
      lock.unlock();
      RecoveryJournal journal(request.folder);
      const Status status = request.entry ? journal.save(*request.entry) : journal.discard(request.key);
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

JournalWorker& worker() {
  static JournalWorker instance;
  return instance;
}

}  // namespace

void post_journal_save(std::string folder, JournalEntry entry) {
  std::string key = entry.key;
  worker().post({std::move(folder), std::move(key), std::move(entry)});
}

void post_journal_discard(std::string folder, std::string key) {
  worker().post({std::move(folder), std::move(key), std::nullopt});
}

void drain_journal() { worker().drain(); }

}  // namespace vellix::files
