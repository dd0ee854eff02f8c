#include "files/search.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <cctype>
#include <chrono>
#include <random>
#include <sstream>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "files/scratch.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

struct Hit {
  std::string file;  // relative to the scratch root
  std::uint64_t line;
  std::uint64_t column;
  std::string preview;
  bool operator==(const Hit&) const = default;
};

void PrintTo(const Hit& hit, std::ostream* out) {
  *out << hit.file << ":" << hit.line << ":" << hit.column << " [" << hit.preview << "]";
}

std::vector<Hit> search(const Scratch& scratch, const std::string& query, const std::string& relative_root = "") {
  std::vector<Hit> hits;
  for (const SearchResult& result : search_in_workspace(query, scratch.path(relative_root))) {
    std::string file = result.file_path;
    if (file.starts_with(scratch.root() + "/")) file = file.substr(scratch.root().size() + 1);
    hits.push_back({file, result.line, result.column, result.preview});
  }
  return hits;
}

std::vector<std::string> files_of(const std::vector<Hit>& hits) {
  std::vector<std::string> files;
  for (const Hit& hit : hits) files.push_back(hit.file);
  return files;
}

struct LineCase {
  const char* title;
  std::string content;
  std::string query;
  std::vector<Hit> expected;  // file "f.txt"
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.title; }

class SearchLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(SearchLines, ColumnsLinesAndPreviews) {
  const LineCase& c = GetParam();
  Scratch scratch;
  scratch.file("w/f.txt", c.content);
  std::vector<Hit> expected = c.expected;
  for (Hit& hit : expected) hit.file = "w/f.txt";
  EXPECT_EQ(search(scratch, c.query, "w"), expected);
}

const std::string kLongPad(40, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchLines,
    ::testing::Values(
        LineCase{"Indentation", "    let x = 1;\n", "x", {{"", 1, 9, "let x = 1;"}}},
        LineCase{"EuroSignIsThreeBytes", "\xE2\x82\xAC total\n", "total", {{"", 1, 5, "\xE2\x82\xAC total"}}},
        LineCase{"AnyCase",
                 "NOTE\nNote\nnote\nnothing\n",
                 "note",
                 {{"", 1, 1, "NOTE"}, {"", 2, 1, "Note"}, {"", 3, 1, "note"}}},
        LineCase{"OneHitPerLineAtTheFirstOccurrence",
                 "a note, a NOTE, a Note\n",
                 "note",
                 {{"", 1, 3, "a note, a NOTE, a Note"}}},
        LineCase{
            "AccentedCapitals", "\xC3\xA9t\xC3\xA9 ici\n", "\xC3\x89T\xC3\x89", {{"", 1, 1, "\xC3\xA9t\xC3\xA9 ici"}}},
        LineCase{"CrLfEndings", "one\r\ntwo\r\n  NOTE  \r\n", "note", {{"", 3, 3, "NOTE"}}},
        LineCase{"LoneCarriageReturnEndsNoLine", "a\rnote\nb\n", "note", {{"", 1, 3, "a\rnote"}}},
        LineCase{"LastLineWithoutLineFeed", "a\n" + kLongPad + "Needle", "needle", {{"", 2, 41, kLongPad + "Needle"}}},
        LineCase{"NeedleLongerThanABlock",
                 std::string(30, ' ') + "Alpha-Beta-Gamma-Delta\n",
                 "alpha-beta-gamma-delta",
                 {{"", 1, 31, "Alpha-Beta-Gamma-Delta"}}},
        LineCase{"BlanksInTheQueryAreKept", "note\nnote x\n", "note ", {{"", 2, 1, "note x"}}},
        // Lower-casing can lengthen a line: U+023A (2 bytes) becomes U+2C65 (3 bytes).
        LineCase{"ColumnInTheLowerCasedLine", "\xC8\xBA\xC8\xBA x\n", "x", {{"", 1, 8, "\xC8\xBA\xC8\xBA x"}}},
        // "İ" lower-cases to "i" + U+0307, so an ASCII "i" finds it.
        LineCase{"DottedCapitalI", "xx \xC4\xB0stanbul\n", "i", {{"", 1, 4, "xx \xC4\xB0stanbul"}}},
        LineCase{"KelvinSign", "300 \xE2\x84\xAA\n", "k", {{"", 1, 5, "300 \xE2\x84\xAA"}}},
        // A capital sigma at the end of a word becomes a final sigma, on both sides.
        LineCase{"FinalSigma",
                 "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3\xCE\x91\n\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\x9A\n",
                 "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
                 {{"", 2, 1, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\x9A"}}},
        LineCase{"NonAsciiNeedle",
                 "cost 5\n" + kLongPad + " cost 5\xE2\x82\xAC\n",
                 "\xE2\x82\xAC",
                 {{"", 2, 48, kLongPad + " cost 5\xE2\x82\xAC"}}},
        LineCase{"LineNumbersPastNonAsciiLines",
                 "\xC3\xA9\n\n\xC3\xA9\xC3\xA9\nx \xC3\xA9\n",
                 "x",
                 {{"", 4, 1, "x \xC3\xA9"}}},
        LineCase{
            "PreviewTrimsUnicodeWhiteSpace", "\xC2\xA0\xE3\x80\x80\tnote\xE2\x80\xA8 \n", "note", {{"", 1, 7, "note"}}},
        LineCase{"NoHit", "nothing here\n", "absent", {}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(Search, BlankQueriesFindNothing) {
  Scratch scratch;
  scratch.file("w/f.txt", " \n\t\n");
  for (const std::string query : {"", " ", "\t \n", "\xC2\xA0"})
    EXPECT_EQ(search(scratch, query, "w"), std::vector<Hit>{});
}

TEST(Search, StopsAtTwoHundredHits) {
  Scratch scratch;
  std::string many;
  for (int i = 0; i < 150; ++i) many += "match\n";
  scratch.file("w/a/one.txt", many);
  scratch.file("w/b/two.txt", many);
  const auto hits = search(scratch, "match", "w");
  ASSERT_EQ(hits.size(), 200u);
  EXPECT_EQ(hits[0].file, hits[149].file);
  EXPECT_NE(hits[149].file, hits[150].file);
  EXPECT_EQ(hits[199].line, 50u);
}

TEST(Search, FilesFailingTheTextTestsArePassedOver) {
  Scratch scratch;
  const std::uint64_t limit = 10 * 1024 * 1024;
  std::string at_limit(limit, 'a');
  at_limit.replace(0, 5, "hit\n\n");
  scratch.file("w/at-limit.txt", at_limit);
  scratch.file("w/over-limit.txt", at_limit + "a");
  std::string zero_inside_probe = "hit\n" + std::string(8192, 'a');
  zero_inside_probe[8191] = '\0';
  scratch.file("w/binary.txt", zero_inside_probe);
  std::string zero_after_probe = "hit\n" + std::string(8192, 'a');
  zero_after_probe[8192] = '\0';
  scratch.file("w/zero-after-probe.txt", zero_after_probe);
  scratch.file("w/latin1.txt", "hit caf\xE9\n");
  // The invalid byte comes after the hit: the whole file is still refused.
  scratch.file("w/invalid-late.txt", "hit\n" + std::string(100000, 'a') + "\xC3");
  scratch.file("w/empty.txt", "");

  std::vector<std::string> found = files_of(search(scratch, "HIT", "w"));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"w/at-limit.txt", "w/zero-after-probe.txt"}));
}

TEST(Search, ExcludedFoldersLinksAndSpecialFiles) {
  Scratch scratch;
  for (const char* name : {"node_modules", "target", ".git", "dist"}) {
    scratch.file(std::string("w/") + name + "/hit.txt", "hit");
    scratch.file(std::string("w/deep/") + name + "/hit.txt", "hit");
  }
  scratch.file("w/Dist/hit.txt", "hit");
  scratch.file("outside/hit.txt", "hit");
  scratch.link("w/folder-link", scratch.path("outside"));
  scratch.link("w/file-link.txt", scratch.path("outside/hit.txt"));
  scratch.fifo("w/pipe");
  scratch.fifo("outside/pipe");
  scratch.link("w/pipe-link", scratch.path("outside/pipe"));
  scratch.link("w/dangling", "nowhere");

  std::vector<std::string> found = files_of(search(scratch, "hit", "w"));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"w/Dist/hit.txt", "w/file-link.txt"}));
}

TEST(Search, RootIsFollowedAndSearchedWhateverItIs) {
  Scratch scratch;
  scratch.file("target/inner/hit.txt", "hit");
  scratch.file("single.txt", "a\nhit\n");
  scratch.link("root-link", scratch.path("target"));
  EXPECT_EQ(files_of(search(scratch, "hit", "target")), std::vector<std::string>{"target/inner/hit.txt"});
  EXPECT_EQ(files_of(search(scratch, "hit", "root-link")), std::vector<std::string>{"root-link/inner/hit.txt"});
  EXPECT_EQ(search(scratch, "hit", "single.txt"), (std::vector<Hit>{{"single.txt", 2, 1, "hit"}}));
  EXPECT_EQ(search(scratch, "hit", "missing"), std::vector<Hit>{});
  EXPECT_EQ(files_of(search(scratch, "hit", "target/")), std::vector<std::string>{"target/inner/hit.txt"});
}

TEST(Search, UnreadableEntriesArePassedOver) {
  Scratch scratch;
  scratch.file("w/locked/hit.txt", "hit");
  scratch.file("w/secret.txt", "hit");
  scratch.file("w/open.txt", "hit");
  scratch.chmod("w/locked", 0300);
  scratch.chmod("w/secret.txt", 0200);
  const std::string answer = vellix::testing::as_unprivileged([&] {
    std::string out;
    for (const SearchResult& hit : search_in_workspace("hit", scratch.path("w"))) out += hit.file_path + " ";
    return out;
  });
  EXPECT_EQ(answer, scratch.path("w/open.txt") + " ");
}

// Folders that may be read but not searched: nothing in them can be opened, and the walk goes
// on with their siblings (it cannot climb back out of a folder it may not search).
TEST(Search, FoldersWithoutSearchPermissionDoNotEndTheWalk) {
  Scratch scratch;
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    scratch.file("w/blind" + std::to_string(i) + "/hit.txt", "hit");
    scratch.chmod("w/blind" + std::to_string(i), 0644);
    scratch.file("w/open" + std::to_string(i) + "/hit.txt", "hit");
  }
  const std::string answer = vellix::testing::as_unprivileged([&] {
    std::vector<std::string> found;
    for (const SearchResult& hit : search_in_workspace("hit", scratch.path("w"))) found.push_back(hit.file_path);
    std::sort(found.begin(), found.end());
    std::string out;
    for (const std::string& path : found) out += path + " ";
    return out;
  });
  for (int i = 0; i < 5; ++i) expected += scratch.path("w/open" + std::to_string(i) + "/hit.txt") + " ";
  EXPECT_EQ(answer, expected);
}

// Depth first, entries in the order the system lists them, a folder's content right after it.
void expected_walk(const std::string& folder, const std::string& relative, std::vector<std::string>& out) {
  for (const auto& name : Scratch::listing_order(folder)) {
    const std::string full = folder + "/" + name;
    struct stat info {};
    ::lstat(full.c_str(), &info);
    if (S_ISDIR(info.st_mode)) {
      expected_walk(full, relative + "/" + name, out);
    } else {
      out.push_back(relative + "/" + name);
    }
  }
}

TEST(Search, WalksDepthFirstInListingOrder) {
  Scratch scratch;
  for (const char* path :
       {"w/b.txt", "w/a/x.txt", "w/a/sub/y.txt", "w/a/z.txt", "w/c/w.txt", "w/d.txt", "w/e/f/g.txt"}) {
    scratch.file(path, "hit");
  }
  std::vector<std::string> expected;
  expected_walk(scratch.path("w"), "w", expected);
  EXPECT_EQ(files_of(search(scratch, "hit", "w")), expected);
}

TEST(Search, DeepTreeIsSearchedWholeUnderALowDescriptorLimit) {
  Scratch scratch;
  // 300 nested folders, a match every 10 levels, and one beside the top folder that the walk
  // reaches only after climbing back out of the deepest one (or before entering it).
  std::string relative = "w";
  std::size_t expected = 0;
  for (int depth = 0; depth < 300; ++depth) {
    if (depth % 10 == 0) {
      scratch.file(relative + "/m.txt", "needle\n");
      ++expected;
    }
    relative += "/d";
  }
  scratch.file("w/z.txt", "needle\n");
  ++expected;
  ASSERT_LT(expected, kMaxSearchResults);

  // The limit is the process's, so the search runs in a child that reports its count.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{32, 32};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(255);
    ::_exit(static_cast<int>(search_in_workspace("needle", scratch.path("w")).size()));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(static_cast<std::size_t>(WEXITSTATUS(status)), expected);
}

// Only "İ" (U+0130) and the Kelvin sign (U+212A) lower-case to text containing ASCII; the search
// skips every other non-ASCII text without lower-casing it when the query is ASCII.
TEST(Search, OnlyTwoCharactersLowerCaseIntoAscii) {
  std::vector<UChar32> found;
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    icu::UnicodeString lowered(c);
    lowered.toLower(icu::Locale::getRoot());
    for (int32_t i = 0; i < lowered.length(); ++i) {
      if (lowered.charAt(i) < 0x80) {
        found.push_back(c);
        break;
      }
    }
  }
  EXPECT_EQ(found, (std::vector<UChar32>{0x130, 0x212A}));
}

// Straightforward model: split into lines, lower-case each whole line with ICU's UTF-16 API, find.
std::vector<Hit> model_search(const std::string& content, const std::string& query) {
  auto lower = [](const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
  };
  std::vector<Hit> hits;
  if (trim_white_space(query).empty()) return hits;
  const std::string needle = lower(query);
  std::size_t start = 0;
  for (std::uint64_t number = 1; start < content.size(); ++number) {
    std::size_t stop = content.find('\n', start);
    const bool has_newline = stop != std::string::npos;
    if (!has_newline) stop = content.size();
    std::string line = content.substr(start, stop - start);
    if (has_newline && !line.empty() && line.back() == '\r') line.pop_back();
    const auto at = lower(line).find(needle);
    if (at != std::string::npos) hits.push_back({"f.txt", number, at + 1, std::string(trim_white_space(line))});
    start = stop + 1;
  }
  return hits;
}

TEST(Search, AgreesWithAPlainModelOnMixedText) {
  const std::vector<std::string> pieces = {"a",
                                           "A",
                                           "b",
                                           "k",
                                           "K",
                                           "\xE2\x84\xAA",
                                           "i",
                                           "I",
                                           "\xC4\xB0",
                                           "\xC3\xA9",
                                           "\xC3\x89",
                                           "\xCE\xA3",
                                           "\xCF\x83",
                                           "\xCF\x82",
                                           " ",
                                           "\t",
                                           "\xE2\x82\xAC",
                                           "\xC8\xBA",
                                           "ab",
                                           "AB",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           "xyzzy",
                                           "XYZZY"};
  std::mt19937 random(20240611);
  Scratch scratch;
  // Some rounds make long lines, so that whole blocks of a line are scanned at once.
  auto pick = [&](std::size_t count, int newline_percent) {
    std::string text;
    while (count > 0) {
      const std::string& piece = pieces[random() % pieces.size()];
      if (piece.find('\n') != std::string::npos && static_cast<int>(random() % 100) >= newline_percent) continue;
      text += piece;
      --count;
    }
    return text;
  };
  for (int round = 0; round < 1500; ++round) {
    const std::string content = pick(1 + random() % 160, round % 2 == 0 ? 100 : 5);
    const std::string query = pick(1 + random() % 3, 0);
    // A new file each round: rewriting one file in place makes ext4 flush it at every close.
    const std::string path = scratch.file("f" + std::to_string(round) + ".txt", content);
    std::vector<Hit> actual;
    for (const SearchResult& hit : search_in_workspace(query, path)) {
      actual.push_back({"f.txt", hit.line, hit.column, hit.preview});
    }
    ASSERT_EQ(actual, model_search(content, query)) << "query [" << query << "] content [" << content << "]";
  }
}

// Long queries taken from long lines, so that the needle's filter bytes lie far apart and whole
// blocks of a line are scanned at once, in every width the processor offers.
TEST(Search, AgreesWithAPlainModelOnLongQueries) {
  // Half the rounds in ASCII, where the scan filters on the needle's rarest bytes, half mixed,
  // where it stops at every byte outside ASCII.
  const std::vector<std::string> ascii = {"a", "A", "k", "K", "i", "I", " ", "_", "x", "Q", "z", "e", "\n"};
  std::vector<std::string> mixed = ascii;
  for (const char* piece : {"\xE2\x84\xAA", "\xC4\xB0", "\xC3\xA9", "\xC3\x89"}) mixed.push_back(piece);
  std::mt19937 random(7321);
  Scratch scratch;
  for (int round = 0; round < 400; ++round) {
    const std::vector<std::string>& pieces = round % 2 == 0 ? ascii : mixed;
    std::vector<std::string> chosen;
    const std::size_t count = 40 + random() % 400;
    while (chosen.size() < count) {
      const std::string& piece = pieces[random() % pieces.size()];
      if (piece == "\n" && random() % 100 >= 3) continue;
      chosen.push_back(piece);
    }
    std::string content;
    for (const std::string& piece : chosen) content += piece;
    // A run of pieces without a line break, its case flipped now and then, or left as it is.
    const std::size_t length = 2 + random() % 30;
    const std::size_t from = random() % (chosen.size() - length);
    std::string query;
    for (std::size_t i = from; i < from + length; ++i) {
      std::string piece = chosen[i] == "\n" ? "y" : chosen[i];
      if (piece.size() == 1 && std::isalpha(static_cast<unsigned char>(piece[0])) && random() % 4 == 0) {
        piece[0] = static_cast<char>(piece[0] ^ 0x20);
      }
      query += piece;
    }
    const std::string path = scratch.file("f" + std::to_string(round) + ".txt", content);
    std::vector<Hit> actual;
    for (const SearchResult& hit : search_in_workspace(query, path)) {
      actual.push_back({"f.txt", hit.line, hit.column, hit.preview});
    }
    ASSERT_EQ(actual, model_search(content, query)) << "query [" << query << "] content [" << content << "]";
  }
}

// A random workspace: nested folders holding text files with a few or many hits, files that fail
// the text tests, large files (slow to search, so that workers finish out of order), links to
// files, folders and nowhere, excluded folders, and files and folders that cannot be read.
class RandomTree {
 public:
  RandomTree(const Scratch& scratch, std::uint32_t seed) : scratch_(scratch), random_(seed) {}

  void make(const std::string& folder, int depth) {
    scratch_.dir(folder);
    const int entries = 3 + static_cast<int>(random_() % 14);
    for (int i = 0; i < entries; ++i) {
      const std::string path = folder + "/e" + std::to_string(i) + (random_() % 2 ? ".txt" : "");
      const unsigned kind = random_() % 100;
      if (kind < 45) {
        scratch_.file(path, text(random_() % 100 < 10 ? 120 : random_() % 8));
      } else if (kind < 62 && depth < 4) {
        make(path, depth + 1);
      } else if (kind < 66) {
        std::string binary = text(5);
        binary.insert(random_() % binary.size(), 1, '\0');
        scratch_.file(path, binary);
      } else if (kind < 70) {
        scratch_.file(path, text(5) + "\xC3");
      } else if (kind < 73) {
        scratch_.file(path, std::string(200000 + random_() % 300000, 'x') + "\n" + text(3));
      } else if (kind < 76) {
        scratch_.file(path, "");
      } else if (kind < 82) {
        // A link to a file made earlier in this tree, found or not as the walk meets it.
        const std::string target = files_.empty() ? "nowhere" : scratch_.path(files_[random_() % files_.size()]);
        scratch_.link(path, target);
      } else if (kind < 84) {
        scratch_.link(path, scratch_.path(folder));
      } else if (kind < 88) {
        static const char* const kExcluded[] = {"node_modules", "target", ".git", "dist"};
        scratch_.file(folder + "/" + kExcluded[random_() % 4] + "/e.txt", text(4));
      } else if (kind < 92) {
        scratch_.file(path, text(4));
        scratch_.chmod(path, 0200);
      } else if (kind < 95 && depth < 4) {
        make(path, depth + 1);
        scratch_.chmod(path, random_() % 2 ? 0300 : 0644);
      } else {
        scratch_.fifo(path);
      }
      if (kind < 45) files_.push_back(path);
    }
  }

 private:
  // `lines` lines, about half of them hits, some of those outside ASCII.
  std::string text(unsigned lines) {
    static const char* const kLines[] = {
        "nothing here", "  a NEEDLE in it", "needle needle", "\xC3\xA9t\xC3\xA9 Needle", "\xC3\xA9t\xC3\xA9", "x\r", "",
        "ne edle"};
    std::string out;
    for (unsigned i = 0; i < lines; ++i) out += std::string(kLines[random_() % 8]) + "\n";
    return out;
  }

  const Scratch& scratch_;
  std::mt19937 random_;
  std::vector<std::string> files_;
};

std::string describe(const std::vector<SearchResult>& results) {
  std::ostringstream out;
  for (const SearchResult& hit : results)
    out << hit.file_path << ":" << hit.line << ":" << hit.column << " " << hit.preview << "\n";
  return out.str();
}

TEST(Search, OnManyThreadsAgreesWithOneThreadOnRandomTrees) {
  std::size_t cut = 0;
  std::size_t whole = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    Scratch scratch;
    RandomTree(scratch, seed).make("w", 0);
    // Unprivileged, so that the files and folders without permission are passed over.
    const std::string mismatch = vellix::testing::as_unprivileged([&] {
      const auto one = search_in_workspace_on(1, "needle", scratch.path("w"));
      std::string answer = one.size() == kMaxSearchResults ? "cut\n" : "whole\n";
      for (const unsigned threads : {2u, 3u, 8u}) {
        const auto many = search_in_workspace_on(threads, "needle", scratch.path("w"));
        if (describe(many) != describe(one)) {
          answer += "on " + std::to_string(threads) + " threads:\n" + describe(many) + "on one:\n" + describe(one);
        }
      }
      return answer;
    });
    ASSERT_TRUE(mismatch == "cut\n" || mismatch == "whole\n") << "seed " << seed << "\n" << mismatch;
    (mismatch == "cut\n" ? cut : whole)++;
  }
  // The seeds make trees on both sides of the cut at 200 hits.
  EXPECT_GT(cut, 0u);
  EXPECT_GT(whole, 0u);
}

TEST(Search, StopRequestedBeforehandFindsNothing) {
  Scratch scratch;
  RandomTree(scratch, 7).make("w", 0);
  std::stop_source stopped;
  stopped.request_stop();
  for (const unsigned threads : {1u, 4u}) {
    EXPECT_FALSE(search_in_workspace_on(threads, "needle", scratch.path("w")).empty());
    EXPECT_TRUE(search_in_workspace_on(threads, "needle", scratch.path("w"), stopped.get_token()).empty()) << threads;
  }
}

// Wherever the stop falls, the answer is the start of the whole answer. The stop comes after a
// varying number of yields, so that it falls before, during or after the search; the check holds
// for all three.
TEST(Search, StopDuringTheSearchAnswersTheHitsFoundSoFar) {
  Scratch scratch;
  for (std::uint32_t seed = 1; seed <= 8; ++seed) RandomTree(scratch, seed).make("w/" + std::to_string(seed), 0);
  const std::string query = "\xC3\xA9t\xC3\xA9 needle";
  const std::string whole = describe(search_in_workspace_on(1, query, scratch.path("w")));
  ASSERT_FALSE(whole.empty());
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    for (const unsigned threads : {1u, 4u}) {
      std::stop_source source;
      // A pause, not a count of yields: a yielding thread of low priority on a busy machine gives
      // its turn away each time and took many minutes to stop the searches.
      const auto pause = std::chrono::microseconds(random() % 2000);
      std::thread stopper([&] {
        std::this_thread::sleep_for(pause);
        source.request_stop();
      });
      const std::string partial =
          describe(search_in_workspace_on(threads, query, scratch.path("w"), source.get_token()));
      stopper.join();
      ASSERT_TRUE(whole.starts_with(partial)) << "on " << threads << " threads:\n" << partial;
    }
  }
}

TEST(Search, TrimWhiteSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n\v\fx\t", "x"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},      // no-break space, ideographic space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero width space is not White_Space
      {"   ", ""},
      {"\xFF x \xFF", "\xFF x \xFF"},  // invalid bytes are not blanks
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

TEST(Search, JsonFieldsInOrder) {
  const std::vector<SearchResult> results = {{"/w/a\"b.txt", 3, 7, "x\ty"}, {"/w/c.txt", 1, 1, ""}};
  EXPECT_EQ(to_json(results), R"([{"filePath":"/w/a\"b.txt","line":3,"column":7,"preview":"x\ty"},)"
                              R"({"filePath":"/w/c.txt","line":1,"column":1,"preview":""}])");
  EXPECT_EQ(to_json(std::vector<SearchResult>{}), "[]");
}

}  // namespace
}  // namespace vellix::files
