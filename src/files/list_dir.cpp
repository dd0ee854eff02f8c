#include "files/list_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "core/json_text.h"
#include "files/file_tests.h"
#include "files/os_error.h"
#include "files/unique_fd.h"
#include "platform/platform.h"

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

bool is_ascii(std::string_view text) {
  unsigned char seen = 0;
  for (const char c : text) seen |= static_cast<unsigned char>(c);
  return seen < 0x80;
}

struct Entry {
  std::string raw_name;
  // Names sort by their UTF-8 text with ASCII capitals folded (invalid sequences replaced); the
  // folded text is kept only when it differs from the name, which spares a copy of most names.
  std::string folded;
  std::uint32_t listed_at;  // position in the OS listing, for stable ties
  bool valid_name;
  bool is_dir;
  bool is_link;

  std::string_view sort_text() const { return folded.empty() ? std::string_view(raw_name) : std::string_view(folded); }
};

std::string fold_ascii_capitals(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
  std::size_t operator()(const FolderId& id) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.ino) * 0x9E3779B97F4A7C15ull ^
                                      static_cast<std::uint64_t>(id.dev));
  }
};

// Filesystems whose folders the kernel makes up on the fly: /proc holds a folder per process
// and per thread, sysfs links every device to every other. Below the top they are shown as
// folders without children.
bool is_virtual_filesystem(int fd) { return platform::is_virtual_file_system(fd); }

enum class ListOutcome { Listed, Unlistable };

// Builds the tree in two passes so that its cost follows the number of distinct folders, not the
// number of paths to them. The first pass lists the folders below the top as they lie on disk,
// leaving links to folders for later; the second lists what those links lead to, first link
// first. Every folder is listed once: a folder reached again, through a link or as a loop, is
// shown without children. So a folder's own place in the tree always shows its content, and a
// link shows it only when it leads outside what is already shown.
class TreeBuilder {
 public:
  TreeBuilder(std::string raw_root, std::size_t max_entries)
      : raw_path_(std::move(raw_root)), max_entries_(max_entries) {}

  ListOutcome list(FileNode& root) {
    raw_path_valid_ = is_valid_utf8(raw_path_);
    if (list_folder(root, /*top=*/true) != ListOutcome::Listed) return ListOutcome::Unlistable;
    // The queue grows while it is worked through: links found behind links come last.
    for (std::size_t i = 0; i < links_.size() && !too_many(); ++i) {
      raw_path_ = links_[i].raw_path;
      raw_path_valid_ = is_valid_utf8(raw_path_);
      plain_dev_.reset();
      FileNode* node = links_[i].node;
      if (list_folder(*node, /*top=*/false) != ListOutcome::Listed) unlistable_links_.insert(node);
    }
    if (!unlistable_links_.empty()) drop_unlistable(root);
    return ListOutcome::Listed;
  }

  int error() const { return error_; }
  bool too_many() const { return entries_ > max_entries_; }

 private:
  struct PendingLink {
    FileNode* node;  // stays put: its parent's children are complete and never grow again
    std::string raw_path;
  };

  // Fills `node.children` from the folder at raw_path_. On Unlistable, error() tells why.
  ListOutcome list_folder(FileNode& node, bool top) {
    UniqueFd fd(::open(raw_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return unlistable();

    // Entries whose kind the listing already gives are not examined one by one. That shortcut is
    // only sound when the folder may be searched, which looking up "." inside it proves: without
    // search permission no entry of it can be examined, so none is listed.
    struct stat self {};
    if (::fstatat(fd.get(), ".", &self, 0) != 0) return ListOutcome::Listed;
    // Listed before, through another path or as an ancestor (a loop): not again.
    if (!listed_.insert({self.st_dev, self.st_ino}).second) return ListOutcome::Listed;
    // Asked for by name, such a folder is listed, but nothing in it is entered: its links lead
    // anywhere ("/proc/self/root" is "/"). A folder on the same filesystem as the ordinary
    // folder it lies in is ordinary too, which spares asking the system for each folder.
    const bool virtual_folder = (plain_dev_ && *plain_dev_ == self.st_dev) ? false : is_virtual_filesystem(fd.get());
    if (virtual_folder && !top) return ListOutcome::Listed;
    const std::optional<dev_t> outer_plain_dev = plain_dev_;
    if (!virtual_folder) plain_dev_ = self.st_dev;

    std::vector<Entry> entries;
    DIR* listing = ::fdopendir(fd.get());
    if (listing == nullptr) return unlistable();
    fd.release();
    read_entries(listing, entries);

    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.is_dir != b.is_dir) return a.is_dir;
      if (const int order = a.sort_text().compare(b.sort_text()); order != 0) return order < 0;
      return a.listed_at < b.listed_at;
    });

    node.children.reserve(entries.size());
    const std::size_t folder_length = raw_path_.size();
    const bool folder_path_valid = raw_path_valid_;
    for (Entry& entry : entries) {
      if (too_many()) break;
      if (entry.is_dir && is_excluded_folder_name(entry.raw_name)) continue;
      append_path_component(raw_path_, entry.raw_name);
      raw_path_valid_ = folder_path_valid && entry.valid_name;
      FileNode child;
      child.path = raw_path_valid_ ? raw_path_ : to_utf8_lossy(raw_path_);
      // A name that is not valid UTF-8 is shown as the whole path, like the top node's.
      child.name = entry.valid_name ? std::move(entry.raw_name) : child.path;
      child.is_dir = entry.is_dir;
      if (entry.is_dir && virtual_folder) {
        node.children.push_back(std::move(child));
        ++entries_;
      } else if (entry.is_dir && entry.is_link) {
        node.children.push_back(std::move(child));
        links_.push_back({&node.children.back(), raw_path_});
        ++entries_;
      } else if (!entry.is_dir || list_folder(child, false) == ListOutcome::Listed) {
        node.children.push_back(std::move(child));
        ++entries_;
      }
      raw_path_.resize(folder_length);
    }
    raw_path_valid_ = folder_path_valid;
    plain_dev_ = outer_plain_dev;
    return ListOutcome::Listed;
  }

  // Links whose folder cannot be listed are left out, as any such entry is.
  void drop_unlistable(FileNode& node) {
    bool any = false;
    for (const FileNode& child : node.children) any = any || unlistable_links_.count(&child) != 0;
    if (any) {
      std::vector<FileNode> kept;
      kept.reserve(node.children.size());
      for (FileNode& child : node.children) {
        if (unlistable_links_.count(&child) == 0) kept.push_back(std::move(child));
      }
      node.children = std::move(kept);
    }
    for (FileNode& child : node.children) drop_unlistable(child);
  }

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
      bool is_link = false;
      switch (item->d_type) {
        case DT_DIR: is_dir = true; break;
        case DT_REG:
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK: is_dir = false; break;
        default: {  // a link or an unknown kind: examine it, following links
          struct stat info {};
          if (item->d_type == DT_LNK) {
            is_link = true;
          } else {
            if (::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            is_link = S_ISLNK(info.st_mode);
          }
          if (::fstatat(dir_fd, name, &info, 0) != 0) continue;
          is_dir = S_ISDIR(info.st_mode);
        }
      }
      std::string raw_name(name);
      const bool valid = is_ascii(raw_name) || is_valid_utf8(raw_name);
      std::string folded;
      if (!valid) {
        folded = fold_ascii_capitals(to_utf8_lossy(raw_name));
      } else if (std::any_of(raw_name.begin(), raw_name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        folded = fold_ascii_capitals(raw_name);
      }
      entries.push_back({std::move(raw_name), std::move(folded), listed++, valid, is_dir, is_link});
    }
    ::closedir(dir);
  }

  std::string raw_path_;  // bytes as on disk, for the system calls
  bool raw_path_valid_ = false;  // raw_path_ is valid UTF-8, so it is shown as it is
  std::optional<dev_t> plain_dev_;  // the filesystem of the ordinary folder being listed
  std::unordered_set<FolderId, FolderIdHash> listed_;
  std::vector<PendingLink> links_;
  std::unordered_set<const FileNode*> unlistable_links_;
  const std::size_t max_entries_;
  std::size_t entries_ = 0;
  int error_ = 0;
};

}  // namespace

std::string too_many_entries_message(std::size_t max_entries) {
  return "This folder holds more than " + std::to_string(max_entries) +
         " files and folders, too many to show in the workspace tree.";
}

std::string node_name(std::string_view path) {
  const auto last = last_component(path);
  if (last && is_valid_utf8(*last)) return std::string(*last);
  return to_utf8_lossy(path);
}

Result<FileNode> list_dir(std::string path) { return list_dir(std::move(path), kMaxListedEntries); }

Result<FileNode> list_dir(std::string path, std::size_t max_entries) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return os_failure();

  FileNode root;
  root.path = to_utf8_lossy(path);
  root.name = node_name(path);
  root.is_dir = S_ISDIR(info.st_mode);
  if (!root.is_dir) return root;

  TreeBuilder builder(std::move(path), max_entries);
  if (builder.list(root) != ListOutcome::Listed) return os_failure(builder.error());
  if (builder.too_many()) return fail(too_many_entries_message(max_entries));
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

namespace {

// The length of the node's JSON when nothing in it needs escaping, so that the text is allocated once.
std::size_t plain_json_size(const FileNode& node) {
  std::size_t size = node.name.size() + node.path.size() + 56;
  for (const FileNode& child : node.children) size += plain_json_size(child) + 1;
  return size;
}

}  // namespace

std::string to_json(const FileNode& node) {
  std::string out;
  out.reserve(plain_json_size(node));
  append_json(out, node);
  return out;
}

}  // namespace vellix::files
