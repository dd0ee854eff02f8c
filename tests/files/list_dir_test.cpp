#include "files/list_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <gtest/gtest.h>
#include <simdjson.h>

#include "files/rename_delete.h"
#include "files/scratch.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

std::vector<std::string> child_names(const FileNode& node) {
  std::vector<std::string> names;
  for (const FileNode& child : node.children) names.push_back(child.name);
  return names;
}

const FileNode* find_child(const FileNode& node, const std::string& name) {
  for (const FileNode& child : node.children) {
    if (child.name == name) return &child;
  }
  return nullptr;
}

FileNode listed(const std::string& path) {
  auto result = list_dir(path);
  EXPECT_TRUE(result.ok()) << result.error();
  return result.ok() ? result.value() : FileNode{};
}

struct SortCase {
  const char* title;
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::vector<std::string> expected;
};

class ListDirSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(ListDirSort, FoldersFirstThenAsciiFoldedByteOrder) {
  const SortCase& c = GetParam();
  Scratch scratch;
  for (const auto& name : c.folders) scratch.dir("w/" + name);
  for (const auto& name : c.files) scratch.file("w/" + name, "x");
  EXPECT_EQ(child_names(listed(scratch.path("w"))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ListDirSort,
    ::testing::Values(SortCase{"FoldersBeforeFiles", {"A", "Zed"}, {"b.txt", "a.md"}, {"A", "Zed", "a.md", "b.txt"}},
                      SortCase{"BytesNotNumbers", {}, {"alpha", "_notes", "9", "10"}, {"10", "9", "_notes", "alpha"}},
                      SortCase{"PrefixFirst", {}, {"abc", "ab", "Abd"}, {"ab", "abc", "Abd"}},
                      // Only ASCII capitals fold: "É" keeps its bytes (0xC3 0x89) and sorts after every ASCII name.
                      SortCase{"AccentsUnfolded", {}, {"éa", "Éb", "z", "E"}, {"E", "z", "Éb", "éa"}},
                      SortCase{"HiddenAndLookalikesOfExcluded",
                               {"Dist", ".github", ".vscode"},
                               {".env", "dist"},
                               {".github", ".vscode", "Dist", ".env", "dist"}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(ListDir, NamesDifferingOnlyInAsciiCaseKeepTheListingOrder) {
  Scratch scratch;
  for (const char* name : {"README", "readme", "ReadMe", "a"}) scratch.file(std::string("w/") + name, "x");
  std::vector<std::string> expected{"a"};
  for (const auto& name : Scratch::listing_order(scratch.path("w"))) {
    if (name != "a") expected.push_back(name);
  }
  EXPECT_EQ(child_names(listed(scratch.path("w"))), expected);
}

TEST(ListDir, WholeTreeWithPathsJoinedByOneSlash) {
  Scratch scratch;
  scratch.file("w/src/main.cpp", "x");
  scratch.file("w/src/util/a.h", "x");
  scratch.dir("w/empty");
  for (const std::string& root : {scratch.path("w"), scratch.path("w") + "/"}) {
    const FileNode tree = listed(root);
    EXPECT_EQ(tree.path, root);
    EXPECT_EQ(tree.name, "w");
    EXPECT_TRUE(tree.is_dir);
    ASSERT_EQ(child_names(tree), (std::vector<std::string>{"empty", "src"}));
    const FileNode& src = tree.children[1];
    EXPECT_EQ(src.path, scratch.path("w/src"));
    ASSERT_EQ(child_names(src), (std::vector<std::string>{"util", "main.cpp"}));
    EXPECT_EQ(src.children[0].children.at(0).path, scratch.path("w/src/util/a.h"));
    EXPECT_FALSE(src.children[1].is_dir);
    EXPECT_TRUE(src.children[1].children.empty());
    EXPECT_TRUE(tree.children[0].is_dir);
    EXPECT_TRUE(tree.children[0].children.empty());
  }
}

TEST(ListDir, FileAndMissingPathAtTheTop) {
  Scratch scratch;
  const FileNode file = listed(scratch.file("notes.md", "x"));
  EXPECT_EQ(file.name, "notes.md");
  EXPECT_FALSE(file.is_dir);
  EXPECT_TRUE(file.children.empty());

  auto missing = list_dir(scratch.path("nope"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  auto dangling = list_dir(scratch.link("dangling", scratch.path("nope")));
  ASSERT_FALSE(dangling.ok());
  EXPECT_EQ(dangling.error(), "No such file or directory (os error 2)");
}

TEST(ListDir, ExcludedFolderNamesOnlyBelowTheTop) {
  Scratch scratch;
  for (const char* name : {"node_modules", "target", ".git", "dist"}) {
    scratch.file(std::string("target/") + name + "/inner.txt", "x");
    scratch.file(std::string("target/deep/er/") + name + "/inner.txt", "x");
  }
  scratch.file("target/keep.txt", "x");
  scratch.link("target/linked_dist",
               scratch.path("target/dist"));  // a link to a folder is a folder, but not named dist
  const FileNode tree = listed(scratch.path("target"));
  EXPECT_EQ(child_names(tree), (std::vector<std::string>{"deep", "linked_dist", "keep.txt"}));
  EXPECT_EQ(child_names(tree.children[0].children.at(0)), std::vector<std::string>{});
  EXPECT_EQ(child_names(tree.children[1]), std::vector<std::string>{"inner.txt"});
}

TEST(ListDir, SymbolicLinksFollowedDanglingOnesLeftOut) {
  Scratch scratch;
  scratch.file("real/inside.txt", "x");
  scratch.file("w/file.txt", "x");
  scratch.link("w/to_folder", scratch.path("real"));
  scratch.link("w/to_file", "file.txt");
  scratch.link("w/dangling", "missing.txt");
  const FileNode tree = listed(scratch.path("w"));
  ASSERT_EQ(child_names(tree), (std::vector<std::string>{"to_folder", "file.txt", "to_file"}));
  const FileNode& folder_link = tree.children[0];
  EXPECT_TRUE(folder_link.is_dir);
  ASSERT_EQ(folder_link.children.size(), 1u);
  EXPECT_EQ(folder_link.children[0].path, scratch.path("w/to_folder/inside.txt"));
  EXPECT_FALSE(tree.children[2].is_dir);
}

TEST(ListDir, EachFolderIsListedOnceAndItsOwnPlaceWins) {
  Scratch scratch;
  scratch.file("w/a/file.txt", "x");
  scratch.link("w/a/up", "..");   // a loop back to w
  scratch.link("w/a/self", ".");  // a loop back to a
  scratch.file("w/b/in_b.txt", "x");
  scratch.link("w/a/to_b", "../b");  // b is shown in its own place
  scratch.link("w/0_to_a", "a");     // sorts before a, yet a keeps its content
  scratch.file("outside/o.txt", "x");
  scratch.link("w/b/1st", "../../outside");  // reached only through links: the first shows it
  scratch.link("w/b/2nd", "../../outside");
  const FileNode tree = listed(scratch.path("w"));

  const auto children_of = [&](std::initializer_list<const char*> steps) {
    const FileNode* node = &tree;
    for (const char* step : steps) {
      node = node ? find_child(*node, step) : nullptr;
    }
    EXPECT_NE(node, nullptr);
    if (node) {
      EXPECT_TRUE(node->is_dir);
    }
    return node ? child_names(*node) : std::vector<std::string>{"(missing)"};
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(children_of({"a"}), (Names{"self", "to_b", "up", "file.txt"}));
  EXPECT_EQ(children_of({"b"}), (Names{"1st", "2nd", "in_b.txt"}));
  EXPECT_EQ(children_of({"b", "1st"}), Names{"o.txt"});
  for (auto steps :
       {std::initializer_list<const char*>{"a", "up"}, {"a", "self"}, {"a", "to_b"}, {"0_to_a"}, {"b", "2nd"}}) {
    EXPECT_EQ(children_of(steps), Names{}) << *steps.begin() << "/" << *(steps.end() - 1);
  }
}

// Runs `body` in a child process and answers what it returned, or nullopt when it did not finish
// within `seconds` (the child is then stopped), so that a listing that explodes fails the test
// instead of stalling the suite.
std::optional<std::string> run_bounded(const std::function<std::string()>& body, int seconds) {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(channel[0]);
    const std::string answer = body();
    if (::write(channel[1], answer.data(), answer.size()) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(channel[1]);
  pollfd wait_for{channel[0], POLLIN, 0};
  const int ready = ::poll(&wait_for, 1, seconds * 1000);
  if (ready <= 0) ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  std::string answer;
  char buffer[4096];
  for (ssize_t got; ready > 0 && (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
  ::close(channel[0]);
  if (ready <= 0) return std::nullopt;
  return answer;
}

std::size_t count_nodes(const FileNode& node) {
  std::size_t nodes = 1;
  for (const FileNode& child : node.children) nodes += count_nodes(child);
  return nodes;
}

// Every L(i) holds two links to L(i+1): 2^40 paths, 41 folders.
TEST(ListDir, LinkLadderTakesTimeInProportionToTheFolders) {
  Scratch scratch;
  for (int i = 0; i <= 40; ++i) {
    const std::string folder = "w/L" + std::to_string(i);
    scratch.dir(folder);
    if (i == 40) break;
    scratch.link(folder + "/a", "../L" + std::to_string(i + 1));
    scratch.link(folder + "/b", "../L" + std::to_string(i + 1));
  }
  const auto answer = run_bounded(
      [&] {
        auto tree = list_dir(scratch.path("w/L0"));
        return tree.ok() ? std::to_string(count_nodes(tree.value())) : tree.error();
      },
      20);
  ASSERT_TRUE(answer.has_value()) << "the listing did not finish in 20 s";
  // L0 lists a and b; a leads to L1 (listed through a), b to L1 again (no children), and so on.
  EXPECT_EQ(*answer, std::to_string(1 + 2 * 40));
}

TEST(ListDir, MoreEntriesThanTheBoundFailWithAClearError) {
  Scratch scratch;
  // Five entries below the top, counted across levels and through a link.
  scratch.file("w/a/one.txt", "x");
  scratch.file("w/a/two.txt", "x");
  scratch.file("outside/three.txt", "x");
  scratch.link("w/link", "../outside");
  const struct {
    std::size_t bound;
    bool ok;
  } cases[] = {{5, true}, {4, false}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound);
    auto tree = list_dir(scratch.path("w"), c.bound);
    EXPECT_EQ(tree.ok(), c.ok);
    if (!tree.ok()) {
      EXPECT_EQ(tree.error(), too_many_entries_message(c.bound));
    }
  }
  EXPECT_EQ(too_many_entries_message(kMaxListedEntries),
            "This folder holds more than 500000 files and folders, too many to show in the workspace tree.");
}

TEST(ListDir, VirtualFilesystemsAreNotEnteredBelowTheTop) {
  struct stat info {};
  if (::stat("/proc/self/fd", &info) != 0) GTEST_SKIP() << "no /proc";
  Scratch scratch;
  scratch.link("w/proc", "/proc");
  scratch.link("w/sys", "/sys");
  // Links inside are not followed either: /proc/self/root leads to "/".
  const auto answer = run_bounded(
      [&] {
        std::string out;
        for (const char* top : {"w", "/proc/self"}) {
          auto tree = list_dir(top[0] == '/' ? top : scratch.path(top));
          if (!tree.ok()) return tree.error();
          out += std::string(top) + ":" + std::to_string(tree.value().children.size()) + "," +
                 std::to_string(count_nodes(tree.value())) + ";";
        }
        return out;
      },
      20);
  ASSERT_TRUE(answer.has_value()) << "the listing did not finish in 20 s";
  // The top's own entries, each without children.
  const std::size_t entries = Scratch::listing_order("/proc/self").size();
  EXPECT_EQ(*answer, "w:2,3;/proc/self:" + std::to_string(entries) + "," + std::to_string(entries + 1) + ";");
}

TEST(ListDir, FoldersThatCannotBeListedOrSearched) {
  Scratch scratch;
  scratch.file("w/locked/secret.txt", "x");
  scratch.file("w/blind/seen.txt", "x");
  scratch.file("w/open.txt", "x");
  scratch.chmod("w/locked", 0311);  // no read: cannot be listed, so it is absent
  scratch.chmod("w/blind", 0644);   // read without search: listed, but no entry can be examined
  const std::string answer = vellix::testing::as_unprivileged([&] {
    auto tree = list_dir(scratch.path("w"));
    if (!tree.ok()) return "error: " + tree.error();
    std::string out;
    for (const FileNode& child : tree.value().children) {
      out += child.name + (child.is_dir ? "/" : "") + "(" + std::to_string(child.children.size()) + ") ";
    }
    auto top = list_dir(scratch.path("w/locked"));
    out += top.ok() ? "listed" : top.error();
    return out;
  });
  EXPECT_EQ(answer, "blind/(0) open.txt(0) Permission denied (os error 13)");
}

TEST(ListDir, InvalidUtf8NamesAreReplacedAndShownAsTheirPath) {
  Scratch scratch;
  scratch.file("w/bad\xff.txt", "x");
  const FileNode tree = listed(scratch.path("w"));
  ASSERT_EQ(tree.children.size(), 1u);
  const std::string shown = scratch.path("w/bad\xEF\xBF\xBD.txt");
  EXPECT_EQ(tree.children[0].path, shown);
  EXPECT_EQ(tree.children[0].name, shown);
}

// Below a folder whose name is not UTF-8, every path carries the replacement, however valid the
// names further down are.
TEST(ListDir, PathsBelowAFolderWithAnInvalidNameAreReplacedToo) {
  Scratch scratch;
  scratch.file("w/bad\xff/inner/deep.txt", "x");
  const FileNode tree = listed(scratch.path("w"));
  ASSERT_EQ(tree.children.size(), 1u);
  ASSERT_EQ(tree.children[0].children.size(), 1u);
  const FileNode& inner = tree.children[0].children[0];
  EXPECT_EQ(inner.path, scratch.path("w/bad\xEF\xBF\xBD/inner"));
  EXPECT_EQ(inner.name, "inner");
  ASSERT_EQ(inner.children.size(), 1u);
  EXPECT_EQ(inner.children[0].path, scratch.path("w/bad\xEF\xBF\xBD/inner/deep.txt"));
}

TEST(ListDir, NodeNameOfTheTopPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/notes.md", "notes.md"}, {"/home/u/w/", "w"}, {"/home/u/w/.", "w"}, {"w", "w"}, {"/", "/"},
      {"/home/..", "/home/.."},         {"..", ".."},        {".", "."},           {"", ""},   {"a//b", "b"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(node_name(path), name) << path;
}

TEST(ListDir, JsonFieldsInOrderWithEscaping) {
  FileNode root{"w\"q", "/w\"q", true, {FileNode{"a\\b", "/w\"q/a\\b", false, {}}, FileNode{"e", "/w\"q/e", true, {}}}};
  EXPECT_EQ(to_json(root), R"({"name":"w\"q","path":"/w\"q","isDir":true,"children":[)"
                           R"({"name":"a\\b","path":"/w\"q/a\\b","isDir":false,"children":[]},)"
                           R"({"name":"e","path":"/w\"q/e","isDir":true,"children":[]}]})");
}

// The command's text is written during the walk: names that need escaping, paths built up level
// by level, the children of links spliced in from a second pass (a link behind a link too), and a
// first entry that is left out without leaving a stray comma.
TEST(ListDir, JsonWrittenDuringTheWalk) {
  Scratch scratch;
  scratch.file("w/say \"hi\"/back\\slash.txt", "x");
  scratch.file("w/tab\t.txt", "x");
  scratch.file("out/line\nfeed.txt", "x");
  scratch.link("out/again", "../w/say \"hi\"");  // listed in its own place already: no children
  scratch.link("w/link", "../out");
  scratch.file("locked/secret.txt", "x");
  scratch.chmod("locked", 0);
  scratch.link("w/0locked", "../locked");  // sorts first, cannot be opened: left out
  const std::string answer = vellix::testing::as_unprivileged([&] {
    auto json = list_dir_json(scratch.path("w"));
    return json.ok() ? json.value() : "error: " + json.error();
  });
  const std::string w = scratch.path("w");
  EXPECT_EQ(answer, R"({"name":"w","path":")" + w +
                        R"(","isDir":true,"children":[)"
                        R"({"name":"link","path":")" +
                        w +
                        R"(/link","isDir":true,"children":[)"
                        R"({"name":"again","path":")" +
                        w +
                        R"(/link/again","isDir":true,"children":[]},)"
                        R"({"name":"line\nfeed.txt","path":")" +
                        w +
                        R"(/link/line\nfeed.txt","isDir":false,"children":[]}]},)"
                        R"({"name":"say \"hi\"","path":")" +
                        w +
                        R"(/say \"hi\"","isDir":true,"children":[)"
                        R"({"name":"back\\slash.txt","path":")" +
                        w +
                        R"(/say \"hi\"/back\\slash.txt","isDir":false,"children":[]}]},)"
                        R"({"name":"tab\t.txt","path":")" +
                        w + R"(/tab\t.txt","isDir":false,"children":[]}]})");
}

// The text and the tree of values describe the same tree, bound included.
TEST(ListDir, JsonAndTreeAgree) {
  Scratch scratch;
  scratch.file("w/a/one.txt", "x");
  scratch.file("w/B/two.txt", "x");
  scratch.file("w/bad\xff/three.txt", "x");
  scratch.link("w/a/up", "..");
  const struct {
    std::size_t bound;
    bool ok;
  } cases[] = {{kMaxListedEntries, true}, {7, true}, {6, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound);
    auto json = list_dir_json(scratch.path("w"), c.bound);
    auto tree = list_dir(scratch.path("w"), c.bound);
    ASSERT_EQ(json.ok(), c.ok);
    ASSERT_EQ(tree.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(json.value(), to_json(tree.value()));
    } else {
      EXPECT_EQ(json.error(), too_many_entries_message(c.bound));
    }
  }
  auto missing = list_dir_json(scratch.path("nothing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  auto file = list_dir_json(scratch.path("w/a/one.txt"));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value(),
            R"({"name":"one.txt","path":")" + scratch.path("w/a/one.txt") + R"(","isDir":false,"children":[]})");
}

// The text a walk hands out as it goes: each piece is final (together they begin the answer) and
// ends between two entries inside as many open folders as it says, so that it can be read with
// that many closings added. A link's children spliced in later, and a bound reached after pieces
// went out, change neither.
TEST(ListDir, FinishedTextGoesOutDuringTheWalk) {
  Scratch scratch;
  // About 2.7 MB of JSON, most of it two folders down, with names that need escaping.
  const std::string name(200, 'n');
  for (int top = 0; top < 12; ++top) {
    for (int sub = 0; sub < 4; ++sub) {
      for (int file = 0; file < 100; ++file) {
        scratch.file("w/d" + std::to_string(100 + top) + "/s" + std::to_string(sub) + "/f" +
                         std::to_string(1000 + file) + " \\\"\xc3\xa9 " + name,
                     "");
      }
    }
  }
  scratch.file("out/inside.txt", "x");
  // A link among the top folders to a folder outside is listed after the walk and ends the pieces
  // there; one to a folder listed before it shows no children and lets them go on.
  const struct {
    const char* title;
    const char* link;  // in w, sorting among the folders, if any
    const char* link_target;
    std::size_t bound;
    bool ok;
    bool pieces_past_link;
  } cases[] = {
      {"plain", nullptr, nullptr, kMaxListedEntries, true, false},
      {"link to a folder outside", "d110z", "../out", kMaxListedEntries, true, false},
      {"link to a folder listed before", "d101z", "d100/s1", kMaxListedEntries, true, true},
      {"bound reached after pieces", nullptr, nullptr, 4500, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    if (c.link != nullptr) scratch.link(std::string("w/") + c.link, c.link_target);
    std::string given;
    std::vector<std::size_t> opens;
    const FinishedText finished = [&](std::string_view text, std::size_t open) {
      EXPECT_GE(text.size(), kFinishedTextPieceBytes);
      given.append(text);
      opens.push_back(open);
      std::string closed = given;
      for (std::size_t i = 0; i < open; ++i) closed.append("]}");
      simdjson::dom::parser parser;
      simdjson::dom::element element;
      EXPECT_EQ(parser.parse(closed).get(element), simdjson::SUCCESS) << "piece " << opens.size() << " open " << open;
    };
    auto json = list_dir_json(scratch.path("w"), c.bound, finished);
    ASSERT_EQ(json.ok(), c.ok);
    EXPECT_GE(opens.size(), 2u);
    EXPECT_NE(std::find(opens.begin(), opens.end(), 3u), opens.end()) << "no piece ended two folders down";
    if (c.ok) {
      EXPECT_EQ(json.value().substr(0, given.size()), given);
      EXPECT_EQ(json.value(), list_dir_json(scratch.path("w"), c.bound).value());
    } else {
      EXPECT_EQ(json.error(), too_many_entries_message(c.bound));
    }
    if (c.link != nullptr) {
      EXPECT_EQ(given.find(std::string(R"("name":")") + c.link + '"') != std::string::npos, c.pieces_past_link);
      ::unlink(scratch.path(std::string("w/") + c.link).c_str());
    }
  }
}

// A path may hold up to 2048 folders; the tree of values is read back at any such depth.
TEST(ListDir, DeepTreeAsValues) {
  Scratch scratch;
  std::string deep = "w";
  for (int i = 0; i < 600; ++i) deep += "/d";
  scratch.file(deep + "/end.txt", "x");
  auto tree = list_dir(scratch.path("w"));
  ASSERT_TRUE(tree.ok()) << tree.error();
  EXPECT_EQ(count_nodes(tree.value()), 1u + 600 + 1);
}

// Nested folders of the given names below the folder at `top` and a file `file` at the bottom,
// made through descriptors since the paths may grow beyond what a path can hold.
void make_chain(const std::string& top, const std::vector<std::string>& names, const std::string& file) {
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (const std::string& name : names) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int made = ::openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ::close(fd);
  ASSERT_GE(made, 0);
  ::close(made);
}

// The walk could reach nothing below 2,039 levels of one-letter folders and left it out without
// a word. A path longer than the system takes now fails the listing, as too many entries do.
TEST(ListDir, PathsLongerThanTheSystemTakesFailWithAClearError) {
  Scratch scratch;
  const std::size_t top_length = scratch.path("w").size();
  // Levels of "/d" up to 4,093 bytes at most, then a file name bringing the path to `length`.
  const std::size_t levels = (kMaxPathBytes - 2 - top_length) / 2;
  const std::size_t folder_length = top_length + 2 * levels;
  const struct {
    const char* title;
    std::vector<std::string> folders;
    std::string file;
    bool ok;
  } cases[] = {
      {"the deepest path just fits", std::vector<std::string>(levels, "d"),
       std::string(kMaxPathBytes - folder_length - 1, 'f'), true},
      {"the deepest path is a byte too long", std::vector<std::string>(levels, "d"),
       std::string(kMaxPathBytes - folder_length, 'f'), false},
      {"3,000 levels", std::vector<std::string>(3000, "d"), "f", false},
      {"20 levels of long names", std::vector<std::string>(20, std::string(250, 'n')), "f", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string top = scratch.dir("w");
    make_chain(top, c.folders, c.file);
    auto tree = list_dir(top);
    EXPECT_EQ(tree.ok(), c.ok);
    if (tree.ok()) {
      EXPECT_EQ(count_nodes(tree.value()), 1u + c.folders.size() + 1);
    } else {
      EXPECT_EQ(tree.error(), too_deep_message());
    }
    auto json = list_dir_json(top);
    EXPECT_EQ(json.ok(), c.ok);
    ASSERT_TRUE(delete_path(top).ok());
  }
  EXPECT_EQ(too_deep_message(),
            "This folder holds paths longer than 4095 bytes, too deep to show in the workspace tree.");
}

}  // namespace
}  // namespace vellix::files
