#include "files/list_dir.h"

#include <gtest/gtest.h>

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
    ::testing::Values(
        SortCase{"FoldersBeforeFiles", {"A", "Zed"}, {"b.txt", "a.md"}, {"A", "Zed", "a.md", "b.txt"}},
        SortCase{"BytesNotNumbers", {}, {"alpha", "_notes", "9", "10"}, {"10", "9", "_notes", "alpha"}},
        SortCase{"PrefixFirst", {}, {"abc", "ab", "Abd"}, {"ab", "abc", "Abd"}},
        // Only ASCII capitals fold: "É" keeps its bytes (0xC3 0x89) and sorts after every ASCII name.
        SortCase{"AccentsUnfolded", {}, {"éa", "Éb", "z", "E"}, {"E", "z", "Éb", "éa"}},
        SortCase{"HiddenAndLookalikesOfExcluded", {"Dist", ".github", ".vscode"}, {".env", "dist"},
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
  scratch.link("target/linked_dist", scratch.path("target/dist"));  // a link to a folder is a folder, but not named dist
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

TEST(ListDir, LinkLoopsEndAsFoldersWithoutChildren) {
  Scratch scratch;
  scratch.file("w/a/file.txt", "x");
  scratch.link("w/a/up", "..");          // back to w
  scratch.link("w/a/self", ".");         // back to a
  scratch.dir("w/b");
  scratch.link("w/b/to_a", "../a");      // not a loop: a is not an ancestor of b
  scratch.link("w/a/to_b", "../b");      // a -> b -> a: the second visit of a is the loop
  const FileNode tree = listed(scratch.path("w"));
  const FileNode* a = find_child(tree, "a");
  ASSERT_NE(a, nullptr);
  for (const char* name : {"up", "self"}) {
    const FileNode* loop = find_child(*a, name);
    ASSERT_NE(loop, nullptr) << name;
    EXPECT_TRUE(loop->is_dir);
    EXPECT_TRUE(loop->children.empty()) << name;
  }
  const FileNode* to_b = find_child(*a, "to_b");
  ASSERT_NE(to_b, nullptr);
  const FileNode* back_to_a = find_child(*to_b, "to_a");
  ASSERT_NE(back_to_a, nullptr);
  EXPECT_TRUE(back_to_a->children.empty());
  // Entered from b, a is no loop and is listed in full.
  const FileNode* b = find_child(tree, "b");
  ASSERT_NE(b, nullptr);
  const FileNode* a_from_b = find_child(*b, "to_a");
  ASSERT_NE(a_from_b, nullptr);
  EXPECT_NE(find_child(*a_from_b, "file.txt"), nullptr);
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

TEST(ListDir, NodeNameOfTheTopPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/notes.md", "notes.md"}, {"/home/u/w/", "w"}, {"/home/u/w/.", "w"}, {"w", "w"},
      {"/", "/"},                       {"/home/..", "/home/.."}, {"..", ".."},     {".", "."},
      {"", ""},                         {"a//b", "b"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(node_name(path), name) << path;
}

TEST(ListDir, JsonFieldsInOrderWithEscaping) {
  FileNode root{"w\"q", "/w\"q", true, {FileNode{"a\\b", "/w\"q/a\\b", false, {}}, FileNode{"e", "/w\"q/e", true, {}}}};
  EXPECT_EQ(to_json(root),
            R"({"name":"w\"q","path":"/w\"q","isDir":true,"children":[)"
            R"({"name":"a\\b","path":"/w\"q/a\\b","isDir":false,"children":[]},)"
            R"({"name":"e","path":"/w\"q/e","isDir":true,"children":[]}]})");
}

}  // namespace
}  // namespace vellix::files
