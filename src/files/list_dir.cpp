#include "files/list_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "app/json_text.h"
#include "files/file_tests.h"
#include "files/os_error.h"
#include "files/unique_fd.h"

namespace vellix::files {

namespace {

std::optional<std::string_view> last_component(std::string_view path) {
  // Trailing separators and "." steps name no entry of their own: "a/b/", "a/b/." both end in "b".
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return last;
}

// The sort key of an entry name: invalid UTF-8 replaced, ASCII capitals folded, nothing else.
std::string sort_key(std::string_view raw_name) {
  std::string key = to_utf8_lossy(raw_name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return key;
}

struct Entry {
  std::string raw_name;
  std::string key;
  std::uint32_t listed_at;  // position in the OS listing, for stable ties
  bool is_dir;
};

struct FolderId {
  dev_t dev;
  ino_t ino;
};

enum class ListOutcome { Listed, Unlistable };

class TreeBuilder {
 public:
  explicit TreeBuilder(std::string raw_root) : raw_path_(std::move(raw_root)) {}

  // Fills `node.children` from the folder at raw_path_. On Unlistable, error() tells why.
  ListOutcome list_folder(FileNode& node) {
    UniqueFd fd(::open(raw_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return unlistable();

    // Entries whose kind the listing already gives are not examined one by one. That shortcut is
    // only sound when the folder may be searched, which looking up "." inside it proves: without
    // search permission no entry of it can be examined, so none is listed.
    struct stat self {};
    if (::fstatat(fd.get(), ".", &self, 0) != 0) return ListOutcome::Listed;
    for (const FolderId& ancestor : ancestors_) {
      // A link back to a folder already on this path: stop here rather than list it again.
      if (ancestor.dev == self.st_dev && ancestor.ino == self.st_ino) return ListOutcome::Listed;
    }

    std::vector<Entry> entries;
    DIR* listing = ::fdopendir(fd.get());
    if (listing == nullptr) return unlistable();
    fd.release();
    read_entries(listing, entries);

    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.is_dir != b.is_dir) return a.is_dir;
      if (const int order = a.key.compare(b.key); order != 0) return order < 0;
      return a.listed_at < b.listed_at;
    });

    ancestors_.push_back({self.st_dev, self.st_ino});
    node.children.reserve(entries.size());
    const std::size_t folder_length = raw_path_.size();
    for (const Entry& entry : entries) {
      if (entry.is_dir && is_excluded_folder_name(entry.raw_name)) continue;
      append_path_component(raw_path_, entry.raw_name);
      FileNode child;
      child.path = to_utf8_lossy(raw_path_);
      // A name that is not valid UTF-8 is shown as the whole path, like the top node's.
      child.name = is_valid_utf8(entry.raw_name) ? entry.raw_name : child.path;
      child.is_dir = entry.is_dir;
      if (!entry.is_dir || list_folder(child) == ListOutcome::Listed) node.children.push_back(std::move(child));
      raw_path_.resize(folder_length);
    }
    ancestors_.pop_back();
    return ListOutcome::Listed;
  }

  int error() const { return error_; }

 private:
  ListOutcome unlistable() {
    error_ = errno;
    return ListOutcome::Unlistable;
  }

  // Reads the whole listing and closes it. Entries that cannot be examined are left out.
  static void read_entries(DIR* dir, std::vector<Entry>& entries) {
    const int dir_fd = ::dirfd(dir);
    std::uint32_t listed = 0;
    for (;;) {
      const dirent* item = ::readdir(dir);
      if (item == nullptr) break;
      const char* name = item->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      bool is_dir;
      switch (item->d_type) {
        case DT_DIR: is_dir = true; break;
        case DT_REG:
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK: is_dir = false; break;
        default: {  // a link or an unknown kind: examine it, following links
          struct stat info {};
          if (::fstatat(dir_fd, name, &info, 0) != 0) continue;
          is_dir = S_ISDIR(info.st_mode);
        }
      }
      std::string raw_name(name);
      std::string key = sort_key(raw_name);
      entries.push_back({std::move(raw_name), std::move(key), listed++, is_dir});
    }
    ::closedir(dir);
  }

  std::string raw_path_;  // bytes as on disk, for the system calls
  std::vector<FolderId> ancestors_;
  int error_ = 0;
};

}  // namespace

std::string node_name(std::string_view path) {
  const auto last = last_component(path);
  if (last && is_valid_utf8(*last)) return std::string(*last);
  return to_utf8_lossy(path);
}

Result<FileNode> list_dir(std::string path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return os_failure();

  FileNode root;
  root.path = to_utf8_lossy(path);
  root.name = node_name(path);
  root.is_dir = S_ISDIR(info.st_mode);
  if (!root.is_dir) return root;

  TreeBuilder builder(std::move(path));
  if (builder.list_folder(root) != ListOutcome::Listed) return os_failure(builder.error());
  return root;
}

void append_json(std::string& out, const FileNode& node) {
  out.append("{\"name\":");
  append_json_string(out, node.name);
  out.append(",\"path\":");
  append_json_string(out, node.path);
  out.append(node.is_dir ? ",\"isDir\":true,\"children\":[" : ",\"isDir\":false,\"children\":[");
  bool first = true;
  for (const FileNode& child : node.children) {
    if (!first) out.push_back(',');
    first = false;
    append_json(out, child);
  }
  out.append("]}");
}

std::string to_json(const FileNode& node) {
  std::string out;
  append_json(out, node);
  return out;
}

}  // namespace vellix::files
