#include "files/list_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_set>

#include <simdjson.h>

#include "base/json_text.h"
#include "base/utf8.h"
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

// The JSON text of one piece of the tree, with the places where the children of links to folders
// go once those are listed.
struct Segment {
  struct Hole {
    std::size_t offset;   // in text
    std::size_t segment;  // what fills it
  };
  std::string text;
  std::vector<Hole> holes;  // in text order
};

// Writes the tree's JSON while walking it, in two passes so that the cost follows the number of
// distinct folders, not the number of paths to them. The first pass lists the folders below the
// top as they lie on disk, leaving the children of links to folders for later; the second lists
// what those links lead to, first link first, each into its own segment that is spliced in at
// the end. Every folder is listed once: a folder reached again, through a link or as a loop, is
// shown without children. So a folder's own place in the tree always shows its content, and a
// link shows it only when it leads outside what is already shown.
class TreeWriter {
 public:
  TreeWriter(std::string raw_root, std::size_t max_entries, const FinishedText* finished)
      : raw_path_(std::move(raw_root)), max_entries_(max_entries), finished_(finished) {}

  // The top's JSON (its name and kind given) in `out`.
  ListOutcome write(std::string_view name, bool is_dir, std::string& out) {
    raw_path_valid_ = is_valid_utf8(raw_path_);
    segments_.emplace_back();
    std::string& top = segments_[0].text;
    // Address space only: the system backs the pages as they are written, and the text of even
    // a large tree (12 MB for 84,000 entries) is then never moved while it grows.
    top.reserve(std::size_t{32} << 20);
    const std::string shown = raw_path_valid_ ? raw_path_ : to_utf8_lossy(raw_path_);
    escape_into(shown, json_path_);
    top.append("{\"name\":");
    append_json_string(top, name);
    top.append(",\"path\":\"").append(json_path_);
    top.append(is_dir ? "\",\"isDir\":true,\"children\":[" : "\",\"isDir\":false,\"children\":[");
    if (is_dir && list_folder(0, /*top=*/true) != ListOutcome::Listed) return ListOutcome::Unlistable;
    // The queue grows while it is worked through: links found behind links come last.
    for (std::size_t i = 0; i < links_.size() && !stopped(); ++i) {
      PendingLink& link = links_[i];
      raw_path_ = std::move(link.raw_path);
      json_path_ = std::move(link.json_path);
      raw_path_valid_ = link.raw_path_valid;
      plain_dev_.reset();
      const std::size_t segment = segments_.size();
      segments_.emplace_back();
      segments_[links_[i].owner].holes[links_[i].hole].segment = segment;
      // What cannot be listed now (it changed since the link was examined) shows no children.
      (void)list_folder(segment, /*top=*/false);
    }
    segments_[0].text.append("]}");
    splice(out);
    return ListOutcome::Listed;
  }

  int error() const { return error_; }
  bool too_many() const { return entries_ > max_entries_; }
  bool too_deep() const { return too_deep_; }

 private:
  struct PendingLink {
    std::size_t owner;  // the segment holding the hole
    std::size_t hole;
    std::string raw_path;
    std::string json_path;
    bool raw_path_valid;
  };

  static void escape_into(std::string_view text, std::string& out) {
    out.clear();
    append_json_string(out, text);
    out.pop_back();  // the quotes: the escaped text is spliced into other strings
    out.erase(0, 1);
  }

  // Appends the children of the folder at raw_path_ to the segment, as JSON array elements.
  // The folder is opened as `name` in the open folder `parent`, when there is one, which spares
  // the system a walk along the whole path. On Unlistable, error() tells why and nothing was
  // written.
  ListOutcome list_folder(std::size_t segment, bool top, int parent = -1, const char* name = nullptr) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    UniqueFd fd(parent >= 0 ? ::openat(parent, name, kFlags) : ::open(raw_path_.c_str(), kFlags));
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

    // The entries of each depth reuse one vector, so that a walk allocates little once it is deep.
    if (depth_ == entry_lists_.size()) entry_lists_.emplace_back();
    std::vector<Entry>& entries = entry_lists_[depth_];
    entries.clear();
    DIR* listing = ::fdopendir(fd.get());
    if (listing == nullptr) return unlistable();
    fd.release();
    read_entries(listing, entries);
    // The folders on the way down stay open for their entries to be opened relative to them, as
    // far as a depth that keeps well within the descriptor limit; deeper ones go by path.
    const auto close_listing = [](DIR* dir) { ::closedir(dir); };
    std::unique_ptr<DIR, decltype(close_listing)> held(listing, close_listing);
    if (depth_ >= kHeldDepth) held.reset();
    const int here = held ? ::dirfd(listing) : -1;

    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.is_dir != b.is_dir) return a.is_dir;
      if (const int order = a.sort_text().compare(b.sort_text()); order != 0) return order < 0;
      return a.listed_at < b.listed_at;
    });

    const std::size_t folder_length = raw_path_.size();
    const std::size_t json_folder_length = json_path_.size();
    const bool folder_path_valid = raw_path_valid_;
    const bool slash = folder_length == 0 || raw_path_.back() != '/';
    bool first = true;
    ++depth_;
    for (Entry& entry : entries) {
      if (segment == 0) give_finished_text();
      if (stopped()) break;
      if (entry.is_dir && is_excluded_folder_name(entry.raw_name)) continue;
      append_path_component(raw_path_, entry.raw_name);
      // An entry whose path the system cannot take could be neither opened nor listed below.
      if (raw_path_.size() > kMaxPathBytes) {
        too_deep_ = true;
        break;
      }
      raw_path_valid_ = folder_path_valid && entry.valid_name;
      // The shown path is the folder's shown path and the shown name: lossy decoding never joins
      // bytes across a '/'.
      if (slash) json_path_.push_back('/');
      if (entry.valid_name) {
        append_json_string(json_path_, entry.raw_name);
      } else {
        append_json_string(json_path_, to_utf8_lossy(entry.raw_name));
      }
      json_path_.pop_back();
      json_path_.erase(json_folder_length + (slash ? 1 : 0), 1);

      std::string& out = segments_[segment].text;
      const std::size_t mark = out.size();
      if (!first) out.push_back(',');
      out.append("{\"name\":");
      if (entry.valid_name) {
        out.push_back('"');
        out.append(json_path_, json_folder_length + (slash ? 1 : 0));
        out.push_back('"');
      } else {  // a name that is not valid UTF-8 is shown as the whole path, like the top node's
        out.push_back('"');
        out.append(json_path_);
        out.push_back('"');
      }
      out.append(",\"path\":\"").append(json_path_);
      bool keep = true;
      if (!entry.is_dir) {
        out.append("\",\"isDir\":false,\"children\":[]}");
      } else {
        out.append("\",\"isDir\":true,\"children\":[");
        if (entry.is_link && !virtual_folder) {
          // Its children are listed in the second pass. One that cannot be opened now is left
          // out, as any folder that cannot be listed is.
          UniqueFd target(here >= 0 ? ::openat(here, entry.raw_name.c_str(), kFlags)
                                    : ::open(raw_path_.c_str(), kFlags));
          keep = static_cast<bool>(target);
          // One that leads to a folder listed already would show no children in the second pass
          // either: it is left without, and no hole keeps the text before it from being final.
          struct stat seen {};
          const bool listed_already =
              keep && ::fstat(target.get(), &seen) == 0 && listed_.contains({seen.st_dev, seen.st_ino});
          if (keep && !listed_already) {
            Segment& owner = segments_[segment];
            owner.holes.push_back({owner.text.size(), 0});
            links_.push_back({segment, owner.holes.size() - 1, raw_path_, json_path_, raw_path_valid_});
          }
        } else if (!virtual_folder) {
          keep = list_folder(segment, false, here, entry.raw_name.c_str()) == ListOutcome::Listed;
        }
        // (`out` may have moved while the folder was listed.)
        if (keep) segments_[segment].text.append("]}");
      }
      if (!keep) {
        segments_[segment].text.resize(mark);
      } else {
        first = false;
        ++entries_;
      }
      raw_path_.resize(folder_length);
      json_path_.resize(json_folder_length);
    }
    --depth_;
    raw_path_valid_ = folder_path_valid;
    plain_dev_ = outer_plain_dev;
    return ListOutcome::Listed;
  }

  // Joins the segments into one text: each hole takes its segment's text, holes and all.
  void splice(std::string& out) {
    if (segments_.size() == 1) {
      out = std::move(segments_[0].text);
      return;
    }
    std::size_t total = 0;
    for (const Segment& segment : segments_) total += segment.text.size();
    out.clear();
    out.reserve(total);
    struct Place {
      std::size_t segment;
      std::size_t hole;    // the next hole to fill
      std::size_t offset;  // copied up to here
    };
    std::vector<Place> stack{{0, 0, 0}};
    while (!stack.empty()) {
      Place& place = stack.back();
      const Segment& segment = segments_[place.segment];
      if (place.hole == segment.holes.size()) {
        out.append(segment.text, place.offset);
        stack.pop_back();
        continue;
      }
      const Segment::Hole& hole = segment.holes[place.hole++];
      out.append(segment.text, place.offset, hole.offset - place.offset);
      place.offset = hole.offset;
      // A link left unlisted (the walk stopped at the bound) has no segment: no children.
      if (hole.segment != 0) stack.push_back({hole.segment, 0, 0});
    }
  }

  // Between two entries, the text of the top segment up to its first hole is final: a folder that
  // cannot be listed is taken back whole, but that is only ever found before anything of its own
  // was written, and the holes are filled in the second pass.
  void give_finished_text() {
    if (finished_ == nullptr || !*finished_ || !segments_[0].holes.empty()) return;
    const std::string& text = segments_[0].text;
    if (text.size() - given_ < kFinishedTextPieceBytes) return;
    // Inside the loop of the depth_-th folder listed: each of them, the top one first, is open.
    (*finished_)(std::string_view(text).substr(given_), depth_);
    given_ = text.size();
  }

  bool stopped() const { return too_many() || too_deep_; }

  ListOutcome unlistable() {
    error_ = errno;
    return ListOutcome::Unlistable;
  }

  // Reads the whole listing. Entries that cannot be examined are left out.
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
  }

  std::string raw_path_;            // bytes as on disk, for the system calls
  bool raw_path_valid_ = false;     // raw_path_ is valid UTF-8, so it is shown as it is
  std::string json_path_;           // the shown path of raw_path_, escaped for JSON, without quotes
  std::optional<dev_t> plain_dev_;  // the filesystem of the ordinary folder being listed
  std::unordered_set<FolderId, FolderIdHash> listed_;
  std::vector<PendingLink> links_;
  std::deque<Segment> segments_;
  std::deque<std::vector<Entry>> entry_lists_;  // grows without moving the lists in use
  std::size_t depth_ = 0;
  static constexpr std::size_t kHeldDepth = 64;
  const std::size_t max_entries_;
  std::size_t entries_ = 0;
  bool too_deep_ = false;
  int error_ = 0;
  const FinishedText* finished_;
  std::size_t given_ = 0;  // bytes of the top segment handed to finished_
};

}  // namespace

std::string too_many_entries_message(std::size_t max_entries) {
  return "This folder holds more than " + std::to_string(max_entries) +
         " files and folders, too many to show in the workspace tree.";
}

std::string too_deep_message() {
  return "This folder holds paths longer than " + std::to_string(kMaxPathBytes) +
         " bytes, too deep to show in the workspace tree.";
}

std::string node_name(std::string_view path) {
  const auto last = last_component(path);
  if (last && is_valid_utf8(*last)) return std::string(*last);
  return to_utf8_lossy(path);
}

Result<std::string> list_dir_json(std::string path, std::size_t max_entries) {
  return list_dir_json(std::move(path), max_entries, FinishedText());
}

Result<std::string> list_dir_json(std::string path, std::size_t max_entries, const FinishedText& finished) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return os_failure();
  const std::string name = node_name(path);
  TreeWriter writer(std::move(path), max_entries, &finished);
  std::string out;
  if (writer.write(name, S_ISDIR(info.st_mode), out) != ListOutcome::Listed) return os_failure(writer.error());
  if (writer.too_many()) return fail(too_many_entries_message(max_entries));
  if (writer.too_deep()) return fail(too_deep_message());
  return out;
}

namespace {

FileNode node_from(simdjson::dom::element element) {
  FileNode node;
  node.name = std::string(std::string_view(element["name"]));
  node.path = std::string(std::string_view(element["path"]));
  node.is_dir = bool(element["isDir"]);
  for (simdjson::dom::element child : simdjson::dom::array(element["children"])) {
    node.children.push_back(node_from(child));
  }
  return node;
}

}  // namespace

Result<FileNode> list_dir(std::string path) { return list_dir(std::move(path), kMaxListedEntries); }

// The tree as values is read back from the command's own text, so that the two always agree.
Result<FileNode> list_dir(std::string path, std::size_t max_entries) {
  auto json = list_dir_json(std::move(path), max_entries);
  if (!json.ok()) return fail(json.error());
  // Two levels of nesting per folder, and a path of PATH_MAX bytes holds at most 2048 folders.
  simdjson::dom::parser parser;
  if (parser.allocate(json.value().size(), 8192) != simdjson::SUCCESS) return fail("out of memory");
  simdjson::dom::element top;
  if (const auto error = parser.parse(json.value()).get(top); error != simdjson::SUCCESS) {
    return fail(simdjson::error_message(error));
  }
  return node_from(top);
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
