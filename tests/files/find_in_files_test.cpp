/*
 * Checks text search at three levels: a compiled FindMatcher on single lines, a whole directory
 * tree, and a background search whose answer is taken in parts. The tree tests write small files
 * into a Scratch folder and mostly go through find(), which gathers what the callback is handed
 * into a Found that can be compared whole. File order is part of the expected result in many of
 * them, so lists are compared as vectors and not sorted first. The session tests call start_find
 * and then take_found by id until a part says it is done. The last test compares the set of
 * matching lines with the output of rg, and is skipped where rg is not installed.
 */
#include "files/find_in_files.h"

#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "files/path_globs.h"
#include "files/scratch.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

// Exactly one of summary and error is filled by find(); an empty error is how a test tells "no
// matches" from a search that failed.
struct Found {
  std::vector<std::string> files;                         // relative paths, in the order handed on
  // As a set, this ignores order and counts a line with several matches once, which is also how
  // rg's line output is read below.
  std::set<std::pair<std::string, std::uint64_t>> lines;  // (file, line)
  std::vector<FoundFile> all;
  FindSummary summary;
  std::string error;
};

// Runs one search to its end and collects everything handed on. The request is taken by value, so
// the root set here does not reach the caller's copy, and any root already in it is replaced.
Found find(const std::string& root, FindRequest request, unsigned threads = 0) {
  request.root_path = root;
  Found out;
  // The empty stop token can never be triggered, so these searches end by themselves. The callback
  // appends to out without a lock, so it relies on its calls not overlapping, whatever the thread
  // count.
  auto result = find_in_files(request, threads, {}, [&](FoundFile&& file) {
    out.files.push_back(file.relative_path);
    for (const FoundLine& line : file.lines) out.lines.emplace(file.relative_path, line.line);
    // The move comes last because the two lines above still read the file's path and lines.
    out.all.push_back(std::move(file));
    return true;
  });
  if (result) {
    out.summary = result.value();
  } else {
    out.error = result.error();
  }
  return out;
}

FindRequest query(std::string text, bool match_case = false, bool whole_word = false, bool regex = false) {
  FindRequest request;
  // The values fill the query by position, in the same order as the members of QuerySpec: text,
  // case, whole word, regex.
  request.query = {std::move(text), match_case, whole_word, regex};
  return request;
}

// A query in a table (plain members, which a table of constants initialises whole).
struct QuerySpec {
  const char* text;
  bool match_case = false;
  bool whole_word = false;
  bool regex = false;
  // Lets a table row be passed wherever a FindQuery is expected, as in the call to matches_in.
  operator FindQuery() const { return {text, match_case, whole_word, regex}; }
};

// Matches of one line, as the strings matched.
std::vector<std::string> matches_in(const std::string& line, const FindQuery& q) {
  auto matcher = FindMatcher::make(q);
  EXPECT_TRUE(matcher.ok()) << matcher.error();
  std::vector<ByteRange> ranges;
  matcher.value()->line_matches(line, 0, line.size(), 100, ranges);
  std::vector<std::string> out;
  // Ranges are byte offsets with the end exclusive, so an empty match becomes an empty string in
  // the result instead of disappearing.
  for (const ByteRange& range : ranges) out.push_back(line.substr(range.start, range.end - range.start));
  return out;
}

TEST(FindMatcher, OptionsCaseWholeWordAndRegex) {
  struct Case {
    const char* line;
    QuerySpec query;
    std::vector<std::string> expected;
  };
  // Underscore counts as a word character and a full stop does not, so whole-word "foo" is found
  // twice in "foo foobar _foo foo_ foo.": the first word and the last. In the same way "45" is
  // dropped from "de45" because a letter stands before it. The expected {""} for "^" means one
  // empty match, which differs from no match.
  const Case cases[] = {
      {"Foo foo FOO", {"foo"}, {"Foo", "foo", "FOO"}},
      {"Foo foo FOO", {"foo", true}, {"foo"}},
      // A literal's special characters are literal.
      {"a.b axb (a.b)", {"a.b"}, {"a.b", "a.b"}},
      {"foo foobar _foo foo_ foo.", {"foo", false, true}, {"foo", "foo"}},
      // Word characters beyond ASCII bound a whole word too.
      {"überall über éfoo foo", {"über", false, true}, {"über"}},
      {"éfoo foo", {"foo", false, true}, {"foo"}},
      {"spin_lock_irq(x) spin_lock_irqsave(y)",
       {R"(spin_lock_irq(save)?\()", false, false, true},
       {"spin_lock_irq(", "spin_lock_irqsave("}},
      {"abc 123 de45", {R"(\d+)", false, false, true}, {"123", "45"}},
      {"abc 123 de45", {R"(\d+)", false, true, true}, {"123"}},
      // Unicode simple case folding: the Kelvin sign is a capital k, a final sigma a small sigma.
      {"\u212Aelvin kelvin", {"KELVIN"}, {"\u212Aelvin", "kelvin"}},
      {"\u03A3\u03B1\u03C2 \u03C3\u03B1\u03C3", {"\u03C3\u03B1\u03C3"}, {"\u03A3\u03B1\u03C2", "\u03C3\u03B1\u03C3"}},
      // ...and not full folding: "ß" is not "ss".
      {"strasse straße", {"STRASSE"}, {"strasse"}},
      // "^" and "$" are the ends of the line; an empty match does not repeat.
      {"ab", {"^", false, false, true}, {""}},
      {"ab ab", {"b$", false, false, true}, {"b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches_in(c.line, c.query), c.expected) << c.line << " / " << c.query.text;
  }
}

TEST(FindMatcher, AnInvalidPatternFailsWithRe2sError) {
  auto made = FindMatcher::make({"(abc", false, false, true});
  ASSERT_FALSE(made.ok());
  // The whole message is compared, so the engine's text has to arrive without a prefix or
  // rewording.
  EXPECT_EQ(made.error(), "missing ): (abc");
  // The same text as a literal is fine.
  EXPECT_TRUE(FindMatcher::make({"(abc"}).ok());
}

TEST(FindMatcher, ReplacementGroups) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
  };
  // For "key=value" group 1 is "key" and group 2 "value", so "$2=$1" gives "value=key". The braces
  // in "${1}0" separate group 1 from the digit that follows. "$$" yields one dollar sign and a
  // lone "$" stays. A group that took no part in the match, or a name that does not exist, yields
  // nothing: "[$1]" becomes "[]" when only "b" matched.
  const Case cases[] = {
      {R"((\w+)=(\w+))", "key=value", "$2=$1", "value=key"},
      {R"((?P<name>\w+)@)", "joe@", "${name} at", "joe at"},
      {R"((\w+))", "x", "$$1 costs $", "$1 costs $"},
      {R"((\w+))", "x", "${1}0", "x0"},
      {R"((a)|(b))", "b", "[$1]", "[]"},
      {R"(x)", "x", "${nope}!", "!"},
  };
  for (const Case& c : cases) {
    auto matcher = FindMatcher::make({c.pattern, true, false, true});
    ASSERT_TRUE(matcher.ok()) << matcher.error();
    const std::string text = c.text;
    std::vector<ByteRange> ranges;
    matcher.value()->line_matches(text, 0, text.size(), 1, ranges);
    // Must stop the test on failure, since the next line reads ranges[0].
    ASSERT_EQ(ranges.size(), 1u) << c.pattern;
    EXPECT_EQ(matcher.value()->replacement_for(text, ranges[0], c.replacement), c.expected) << c.pattern;
  }
  // A literal's replacement is taken as it is.
  auto literal = FindMatcher::make({"x"});
  // The range {0, 1} covers all of "x". With regex off, "$1" is plain text and not a group
  // reference.
  EXPECT_EQ(literal.value()->replacement_for("x", {0, 1}, "$1"), "$1");
}

TEST(FindInFiles, NoPatternHangsTheSearch) {
  Scratch scratch;
  // The line has no "b", so the pattern can't match, and a backtracking engine would try every way
  // of splitting the run of "a" before giving up.
  scratch.file("long.txt", std::string(200000, 'a') + "\n");
  // Exponential for a backtracking engine; RE2 reads the line once.
  const Found found = find(scratch.root(), query("(a*)*b", false, false, true), 1);
  // Checked along with the empty file list, because a search that failed would list no files
  // either.
  EXPECT_EQ(found.error, "");
  EXPECT_TRUE(found.files.empty());
}

TEST(FindInFiles, ColumnsAreUtf16AndLinesCountedFromOne) {
  Scratch scratch;
  scratch.file("a.txt", "first\n\t  \xF0\x9F\x98\x80x \xC3\xA9x\r\nlast x");
  const Found found = find(scratch.root(), query("x"), 1);
  ASSERT_EQ(found.all.size(), 1u);
  const FoundFile& file = found.all[0];
  EXPECT_EQ(file.count, 3u);
  ASSERT_EQ(file.lines.size(), 2u);
  EXPECT_EQ(file.lines[0].line, 2u);
  // Indentation is left out of the text shown, and counted in its offset.
  EXPECT_EQ(file.lines[0].text, "\xF0\x9F\x98\x80x \xC3\xA9x");
  EXPECT_EQ(file.lines[0].offset, 3u);
  using Span = std::pair<std::size_t, std::size_t>;
  // Columns count from the start of the full line, so the offset must be subtracted to find a
  // match in the shown text: 5 - 3 = 2, just after the emoji's two units.
  EXPECT_EQ(file.lines[0].matches, (std::vector<Span>{{5, 6}, {8, 9}}));
  EXPECT_EQ(file.lines[1].line, 3u);
  EXPECT_EQ(file.lines[1].matches, (std::vector<Span>{{5, 6}}));
  EXPECT_EQ(file.path, scratch.path("a.txt"));
}

// A literal's quick look at a file's bytes must let through every file the engine would match.
TEST(FindInFiles, TheQuickLookForALiteralPassesOverNoMatch) {
  struct Case {
    const char* content;
    QuerySpec query;
    bool found;
  };
  const Case cases[] = {
      {"the \u212Aelvin scale\n", {"kelvin"}, true},
      {"\u017Ftop\n", {"STOP"}, true},
      {"KeLvIn\n", {"kelvin"}, true},
      {"KeLvIn\n", {"kelvin", true}, false},
      {"xx kelvin\n", {"kelvin", true}, true},
      {"at the very end: z", {"Z"}, true},
      {"zq", {"zq"}, true},
      {"kelvi\n", {"kelvin"}, false},
      // A regular expression's required strings, as RE2 works them out.
      {"the \u212Aelvin scale\n", {"kel+vin", false, false, true}, true},
      {"\u017Fpin_lock(x)\n", {R"(spin_lock(_irq)?\()", false, false, true}, true},
      {"SPIN_LOCK_IRQ(x)\n", {R"(spin_lock(_irq)?\()", false, false, true}, true},
      {"spin_lok(x)\n", {R"(spin_lock(_irq)?\()", false, false, true}, false},
      {"Grüße\n", {"GRÜSSE|grüße", false, false, true}, true},
  };
  for (const Case& c : cases) {
    // A new folder for each row, so f.txt is the only file and the result size is 0 or 1.
    Scratch scratch;
    scratch.file("f.txt", c.content);
    FindRequest request;
    request.query = FindQuery(c.query);
    EXPECT_EQ(find(scratch.root(), request, 1).files.size(), c.found ? 1u : 0u) << c.content << " / " << c.query.text;
  }
}

TEST(FindInFiles, ALongLineShowsThePartAroundItsMatch) {
  Scratch scratch;
  scratch.file("min.js", std::string(5000, 'a') + "NEEDLE" + std::string(5000, 'b'));
  const Found found = find(scratch.root(), query("needle"), 1);
  ASSERT_EQ(found.all.size(), 1u);
  const FoundLine& line = found.all[0].lines.at(0);
  EXPECT_LE(line.text.size(), 500u);
  // Turns a column of the full line into an index in the shortened text. The line is pure ASCII,
  // so UTF-16 columns and byte positions agree and substr can use the result directly.
  const std::size_t at = line.matches.at(0).first - line.offset;
  EXPECT_EQ(line.text.substr(at, 6), "NEEDLE");
}

TEST(FindInFiles, FilesComeInTheTreesOrderOnAnyNumberOfThreads) {
  Scratch scratch;
  for (const char* name : {"b.txt", "A.txt", "sub/z.txt", "Zed/y.txt", "sub/deeper/x.txt", "_u.txt", "sub/B.txt"}) {
    scratch.file(name, "hit\n");
  }
  // At each level folders come before files, and names compare without regard to case: "sub" comes
  // before "Zed", and "sub/B.txt" before "sub/z.txt". "_u.txt" precedes "A.txt" because the
  // underscore sorts before a lower-case "a".
  const std::vector<std::string> expected = {"sub/deeper/x.txt", "sub/B.txt", "sub/z.txt", "Zed/y.txt",
                                             "_u.txt",           "A.txt",     "b.txt"};
  EXPECT_EQ(find(scratch.root(), query("hit"), 1).files, expected);
  EXPECT_EQ(find(scratch.root(), query("hit"), 8).files, expected);
}

TEST(FindInFiles, ParallelAnswerEqualsTheSequentialOne) {
  Scratch scratch;
  // A fixed seed gives the same tree on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int folder = 0; folder < 30; ++folder) {
    for (int file = 0; file < 40; ++file) {
      std::string text;
      // About one line in five is a hit, roughly 4800 over the 1200 files. That stays under
      // kMaxFoundMatches, so the comparison is not affected by the cut.
      for (int line = 0; line < 20; ++line) text += (random() % 5 == 0 ? "some hit here\n" : "nothing\n");
      scratch.file("d" + std::to_string(folder) + "/" + std::to_string(random() % 7) + "/f" + std::to_string(file),
                   text);
    }
  }
  const Found one = find(scratch.root(), query("hit"), 1);
  // Guards against a comparison that would pass because hardly anything was found.
  ASSERT_GT(one.files.size(), 100u);
  for (unsigned threads : {2u, 4u, 16u}) {
    const Found many = find(scratch.root(), query("hit"), threads);
    // Compares the order as well as the names, so results from several threads must be put back
    // into tree order before they are handed on.
    EXPECT_EQ(many.files, one.files) << threads;
    EXPECT_EQ(many.lines, one.lines) << threads;
  }
}

TEST(FindInFiles, IncludeAndExcludeGlobs) {
  Scratch scratch;
  for (const char* name :
       {"a.c", "a.h", "src/b.c", "src/deep/c.c", "drivers/d.c", "drivers/net/e.txt", "doc/drivers.txt"}) {
    scratch.file(name, "hit\n");
  }
  struct Case {
    const char* include;
    const char* exclude;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"", "", {"doc/drivers.txt", "drivers/net/e.txt", "drivers/d.c", "src/deep/c.c", "src/b.c", "a.c", "a.h"}},
      {"*.c", "", {"drivers/d.c", "src/deep/c.c", "src/b.c", "a.c"}},
      {"*.c, *.h", "", {"drivers/d.c", "src/deep/c.c", "src/b.c", "a.c", "a.h"}},
      {"drivers/**", "", {"drivers/net/e.txt", "drivers/d.c"}},
      {"drivers", "", {"drivers/net/e.txt", "drivers/d.c"}},
      {"src/*.c", "", {"src/b.c"}},
      {"", "drivers", {"doc/drivers.txt", "src/deep/c.c", "src/b.c", "a.c", "a.h"}},
      {"", "drivers/", {"doc/drivers.txt", "src/deep/c.c", "src/b.c", "a.c", "a.h"}},
      {"", "*.c,  src/**", {"doc/drivers.txt", "drivers/net/e.txt", "a.h"}},
      {"*.c", "deep", {"drivers/d.c", "src/b.c", "a.c"}},
      {"src/**/*.c", "", {"src/deep/c.c", "src/b.c"}},
  };
  for (const Case& c : cases) {
    FindRequest request = query("hit");
    request.include = c.include;
    request.exclude = c.exclude;
    EXPECT_EQ(find(scratch.root(), request, 1).files, c.expected)
        << "include '" << c.include << "' exclude '" << c.exclude << "'";
  }
}

TEST(FindInFiles, GitignoreIsRespectedUnlessIgnoredFilesAreSearched) {
  Scratch scratch;
  // "build/" applies to folders only, so the file notes/build stays. "!keep.log" comes after
  // "*.log" and takes that file back in. A slash at the start or in the middle ties a rule to this
  // folder, so sub/top.txt and other/sub/only.txt are still searched.
  scratch.file(".gitignore", "# comment\nbuild/\n*.log\n!keep.log\n/top.txt\nsub/only.txt\n");
  // Rules in a nested file hold only below its own folder: sub/local.txt is ignored,
  // other/local.txt is not. Neither ignore file contains "hit", so they can't appear in the
  // results themselves.
  scratch.file("sub/.gitignore", "local.txt\n");
  for (const char* name :
       {"build/x.txt", "a.log", "keep.log", "top.txt", "sub/top.txt", "sub/local.txt", "other/local.txt",
        "sub/only.txt", "other/sub/only.txt", "plain.txt", ".git/config", "notes/build"}) {
    scratch.file(name, "hit\n");
  }
  const Found respected = find(scratch.root(), query("hit"), 2);
  EXPECT_EQ(respected.files, (std::vector<std::string>{"notes/build", "other/sub/only.txt", "other/local.txt",
                                                       "sub/top.txt", "keep.log", "plain.txt"}));
  FindRequest all = query("hit");
  all.search_ignored = true;
  // The repository's store stays out either way.
  EXPECT_EQ(
      find(scratch.root(), all, 2).files,
      (std::vector<std::string>{"build/x.txt", "notes/build", "other/sub/only.txt", "other/local.txt", "sub/local.txt",
                                "sub/only.txt", "sub/top.txt", "a.log", "keep.log", "plain.txt", "top.txt"}));
}

TEST(FindInFiles, ShowsTenThousandMatchesAndSaysWhenThereAreMore) {
  Scratch scratch;
  std::string lines;
  // Two matches on each of 5000 lines make 10000, exactly the limit, which by itself must not
  // count as more.
  for (int i = 0; i < 5000; ++i) lines += "x x\n";
  scratch.file("a/exactly.txt", lines);
  const Found exact = find(scratch.root(), query("x"));
  EXPECT_EQ(exact.summary.matches, kMaxFoundMatches);
  EXPECT_FALSE(exact.summary.more);
  // Folders come first, so b.txt is reached when the limit is already used up. Its single match
  // sets the flag, but the file is not handed on.
  scratch.file("b.txt", "x\n");
  const Found more = find(scratch.root(), query("x"));
  EXPECT_EQ(more.summary.matches, kMaxFoundMatches);
  EXPECT_TRUE(more.summary.more);
  EXPECT_EQ(more.files, (std::vector<std::string>{"a/exactly.txt"}));
  // A file holding the cut is cut inside, its count that of the matches shown.
  scratch.file("a/0.txt", "x\n");
  const Found cut = find(scratch.root(), query("x"));
  ASSERT_EQ(cut.all.size(), 2u);
  // a/0.txt sorts first and uses one match, leaving 9999 of the 10000 in exactly.txt. As each line
  // holds two, the cut falls between the two matches of its last line.
  EXPECT_EQ(cut.all[1].count, kMaxFoundMatches - 1);
  EXPECT_TRUE(cut.summary.more);
}

TEST(FindInFiles, PassesOverBinaryNonUtf8AndSpecialFiles) {
  Scratch scratch;
  // The length is given because the string would otherwise end at the NUL, and the file would be
  // plain text containing "hit".
  scratch.file("binary.bin", std::string("hit\0", 4));
  // In UTF-8 the byte E9 starts a three-byte sequence, so the newline after it makes the file
  // invalid.
  scratch.file("latin1.txt", "hit \xE9\n");
  // Opening a pipe for reading normally waits for a writer, so a search that tried to read this
  // one could hang.
  scratch.fifo("pipe");
  scratch.file("real.txt", "hit\n");
  scratch.link("link.txt", "real.txt");
  scratch.dir("folder");
  scratch.file("folder/inner.txt", "hit\n");
  // A link to a file is searched under its own name, but a link to a folder is not entered;
  // otherwise inner.txt would be listed twice.
  scratch.link("folder-link", "folder");
  EXPECT_EQ(find(scratch.root(), query("hit"), 2).files,
            (std::vector<std::string>{"folder/inner.txt", "link.txt", "real.txt"}));
}

TEST(FindInFiles, StopEndsTheSearchEarly) {
  Scratch scratch;
  for (int i = 0; i < 200; ++i) scratch.file("f" + std::to_string(1000 + i), "hit\n");
  std::stop_source stop;
  FindRequest request = query("hit");
  request.root_path = scratch.root();
  std::size_t handed = 0;
  auto result = find_in_files(request, 4, stop.get_token(), [&](FoundFile&&) {
    // The stop is requested from inside the callback while up to four threads may have more files
    // ready. The callback still returns true, so it is the token alone that ends the search.
    if (++handed == 3) stop.request_stop();
    return true;
  });
  // Being stopped counts as a normal end, not as an error.
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(handed, 3u);
}

// The page's road: a search in the background, taken in parts, ended by the next one or by cancel.
std::string take_all(std::uint64_t id) {
  std::string all;
  for (;;) {
    auto part = take_found(id, 200);
    // Returns the error as text, so a failed search ends the loop and shows up in the caller's
    // failure message.
    if (!part) return "error: " + part.error();
    all += part.value();
    // Only the newest part is looked at, so the done marker has to arrive whole within one part.
    if (part.value().find("\"done\":true") != std::string::npos) return all;
  }
}

TEST(FindSessions, PartsCarryEveryFileAndEndWithDone) {
  Scratch scratch;
  scratch.file("a.txt", "hit\n");
  scratch.file("b.txt", "hit hit\n");
  FindRequest request = query("hit");
  // These tests call start_find directly, so they must set the root that find() would otherwise
  // fill in.
  request.root_path = scratch.root();
  auto id = start_find(request);
  ASSERT_TRUE(id.ok());
  const std::string all = take_all(id.value());
  EXPECT_NE(all.find("\"relativePath\":\"a.txt\""), std::string::npos) << all;
  EXPECT_NE(all.find("\"relativePath\":\"b.txt\""), std::string::npos) << all;
  // One match in a.txt and two in b.txt make 3 in 2 files.
  EXPECT_NE(all.find("\"matches\":3,\"fileCount\":2,\"more\":false,\"done\":true"), std::string::npos) << all;
  // Once done and taken, it is gone.
  EXPECT_FALSE(take_found(id.value(), 0).ok());
}

TEST(FindSessions, ANewSearchOrCancelEndsTheRunningOne) {
  Scratch scratch;
  for (int i = 0; i < 300; ++i) scratch.file("d" + std::to_string(i % 10) + "/f" + std::to_string(i), "hit\n");
  FindRequest request = query("hit");
  request.root_path = scratch.root();
  auto first = start_find(request);
  auto second = start_find(request);
  ASSERT_TRUE(first.ok() && second.ok());
  auto superseded = take_found(first.value(), 0);
  ASSERT_FALSE(superseded.ok());
  // The older id gets an error that names the reason, so a caller can tell it from a search that
  // failed.
  EXPECT_EQ(superseded.error(), "search superseded by a newer search");
  cancel_find(second.value());
  EXPECT_FALSE(take_found(second.value(), 0).ok());
  // An invalid pattern is refused at the start, with RE2's error.
  FindRequest bad = query("a[", false, false, true);
  // The root is valid, so the pattern is the only reason left to refuse the request.
  bad.root_path = scratch.root();
  auto refused = start_find(bad);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "missing ]: [");
}

// The set of (file, line) pairs equals ripgrep's with the same options, on a tree of generated text.
TEST(FindInFiles, SameLinesAsRipgrep) {
  if (std::system("command -v rg >/dev/null 2>&1") != 0) GTEST_SKIP() << "rg is not installed";
  Scratch scratch;
  std::mt19937 random(11);
  const char* words[] = {"spin_lock_irq(",
                         "spin_lock_irqsave(",
                         "Foo",
                         "foo",
                         "FOO",
                         "foobar",
                         "_foo",
                         "über",
                         "ÜBER",
                         "x",
                         "é",
                         "42",
                         "a.b",
                         "axb",
                         "\t",
                         " ",
                         "σας",
                         "ΣΑΣ",
                         "\u212Aelvin",
                         "kelvin"};
  for (int file = 0; file < 60; ++file) {
    std::string text;
    for (int line = 0; line < 40; ++line) {
      // 60 files of 40 lines with 6 words make 14400 words. The widest query, "foo" in any case,
      // fits 5 of the 20 words, about 3600 matches, so the match limit does not cut our side
      // short.
      for (int word = 0; word < 6; ++word) text += std::string(words[random() % std::size(words)]) + " ";
      text += "\n";
    }
    scratch.file("t" + std::to_string(file % 7) + "/f" + std::to_string(file) + ".txt", text);
  }
  struct Case {
    QuerySpec query;
    const char* rg_flags;
  };
  // The flags must say the same as the query beside them: -i or -s for case, -F for a literal, -w
  // for whole words. A mismatch would show up as a difference between the two searches.
  const Case cases[] = {
      {{"foo"}, "-i -F"},
      {{"foo", true}, "-s -F"},
      {{"foo", false, true}, "-i -F -w"},
      {{"foo", true, true}, "-s -F -w"},
      {{"über"}, "-i -F"},
      {{"über", false, true}, "-i -F -w"},
      {{"kelvin"}, "-i -F"},
      {{"σας"}, "-i -F"},
      {{"a.b"}, "-i -F"},
      {{R"(spin_lock_irq(save)?\()", false, false, true}, "-i"},
      {{R"(spin_lock_irq(save)?\()", true, false, true}, "-s"},
      {{R"(\d+ x)", false, true, true}, "-i -w"},
      {{R"(^foo)", true, false, true}, "-s"},
      {{R"(foo\s*$)", false, false, true}, "-i"},
  };
  for (const Case& c : cases) {
    FindRequest request;
    request.query = FindQuery(c.query);
    // Runs before .pattern is written, and that file is deleted at the end of each round, so our
    // search sees only the generated tree. rg is kept off it by its --glob.
    const Found ours = find(scratch.root(), request, 4);
    std::set<std::pair<std::string, std::uint64_t>> theirs;
    // The pattern goes through a file, out of the shell's reach.
    const std::string pattern_file = scratch.file(".pattern", std::string(c.query.text) + "\n");
    // -uu makes rg search ignored and hidden files too, so no ignore rules from outside the tree
    // can change its answer.
    const std::string command = "cd '" + scratch.root() + "' && rg -uu --no-heading --with-filename -n " + c.rg_flags +
                                " -f .pattern --glob '!.pattern' . 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    // A generated line is far shorter than the buffer, so each read returns one whole output line.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      std::string line = buffer;
      const auto first = line.find(':');
      const auto second = line.find(':', first + 1);
      std::string file = line.substr(0, first);
      // rg was given "." and puts "./" before each path; without removing it no path would equal
      // our relative ones.
      if (file.starts_with("./")) file = file.substr(2);
      theirs.emplace(file, std::stoull(line.substr(first + 1, second - first - 1)));
    }
    ::pclose(pipe);
    ::unlink(pattern_file.c_str());
    // rg's error output is discarded, so this is what reveals a failed run, and it keeps two empty
    // sets from passing as equal.
    EXPECT_FALSE(theirs.empty()) << c.query.text;
    EXPECT_EQ(ours.lines, theirs) << c.query.text << " " << c.rg_flags;
  }
}

}  // namespace
}  // namespace vellix::files
