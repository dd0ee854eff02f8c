/*
 * Exercises replacing across files, undoing it, computing edits for an open document, and reading
 * JSON requests. The replace tests write real files in a scratch folder and pass each path with an
 * identity taken from disk. That identity ties a request to the content it was made for, so a file
 * rewritten in between is skipped and reported while the others go ahead. Undo applies the same
 * check to what the replace left behind. The last two tests work on strings alone and touch no
 * files.
 */
#include "files/replace_in_files.h"

#include <gtest/gtest.h>

#include "files/file_identity.h"
#include "files/find_requests.h"
#include "files/scratch.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

// Reads the identity at the moment of the call, so where a test calls it relative to a write
// decides whether it is current or stale.
std::string identity_of(const std::string& path) { return file_identity(path).value(); }

TEST(ReplaceInFiles, ReplacesEveryMatchOrTheOneNamedAndSkipsFilesChangedSinceTheSearch) {
  Scratch scratch;
  const std::string all = scratch.file("all.txt", "key=value\nx=y\n");
  const std::string one = scratch.file("one.txt", "a=b a=b\na=b\n");
  const std::string changed = scratch.file("changed.txt", "k=v\n");
  // Must be taken before the next write; taken after it, the identity would match and the file
  // would be replaced.
  const std::string stale = identity_of(changed);
  scratch.file("changed.txt", "k=v, written by another program\n");
  const FindQuery query{R"((\w+)=(\w+))", false, false, true};
  // The pair names a single match by line from 1 and column from 0: (1, 4) is the second `a=b` on
  // the first line, so the other two stay. `nullopt` takes every match.
  auto outcome = replace_in_files(query, "$2=$1",
                                  {{all, identity_of(all), std::nullopt},
                                   {one, identity_of(one), std::pair<std::uint64_t, std::size_t>(1, 4)},
                                   {changed, stale, std::nullopt}});
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(Scratch::read(all), "value=key\ny=x\n");
  EXPECT_EQ(Scratch::read(one), "a=b b=a\na=b\n");
  EXPECT_EQ(Scratch::read(changed), "k=v, written by another program\n");
  ASSERT_EQ(outcome.value().skipped.size(), 1u);
  EXPECT_EQ(outcome.value().skipped[0].path, changed);
  EXPECT_EQ(outcome.value().skipped[0].reason, "The file has changed on disk.");
  ASSERT_EQ(outcome.value().replaced.size(), 2u);
  EXPECT_EQ(outcome.value().replaced[0].count, 2u);
  EXPECT_EQ(outcome.value().replaced[1].count, 1u);
  // `identity_of` runs after the replace here, so the reported identity must describe the new
  // content.
  EXPECT_EQ(outcome.value().replaced[0].identity, identity_of(all));
}

TEST(ReplaceInFiles, UndoPutsBackFilesStillAsItLeftThemOnce) {
  Scratch scratch;
  const std::string kept = scratch.file("kept.txt", "old old\n");
  const std::string edited = scratch.file("edited.txt", "old\n");
  auto outcome = replace_in_files({"OLD"}, "new", {{kept, identity_of(kept), {}}, {edited, identity_of(edited), {}}});
  ASSERT_TRUE(outcome.ok());
  ASSERT_FALSE(outcome.value().undo.empty());
  EXPECT_EQ(Scratch::read(kept), "new new\n");
  scratch.file("edited.txt", "new, then edited elsewhere\n");
  auto undone = undo_replace(outcome.value().undo);
  ASSERT_TRUE(undone.ok());
  EXPECT_EQ(Scratch::read(kept), "old old\n");
  EXPECT_EQ(Scratch::read(edited), "new, then edited elsewhere\n");
  ASSERT_EQ(undone.value().skipped.size(), 1u);
  EXPECT_EQ(undone.value().skipped[0].reason, "The file has changed on disk.");
  // The undo is spent after one use, even though one of its files was skipped.
  EXPECT_FALSE(undo_replace(outcome.value().undo).ok());
}

TEST(ReplaceInFiles, EditsForAnOpenDocumentInUtf16Columns) {
  struct Case {
    const char* pattern;
    bool regex;
    const char* text;
    const char* replacement;
    const char* expected;
  };
  // Each edit is line, start column, end column, text, with the end exclusive. The emoji takes two
  // UTF-16 units, so the `x` after it spans 2 to 3. `$1` stays literal without regex, while `${w}`
  // expands to the named group.
  const Case cases[] = {
      {"x", false, "\xF0\x9F\x98\x80x\nab x", "$1", R"([[1,2,3,"$1"],[2,3,4,"$1"]])"},
      {R"((?P<w>\w+)@)", true, "joe@ ann@", "${w}!", R"([[1,0,4,"joe!"],[1,5,9,"ann!"]])"},
      {"none", false, "text", "y", "[]"},
  };
  for (const Case& c : cases) {
    auto edits = replacement_edits({c.pattern, false, false, c.regex}, c.replacement, c.text);
    ASSERT_TRUE(edits.ok());
    EXPECT_EQ(edits.value(), c.expected) << c.pattern;
  }
}

TEST(FindRequests, ReadsOptionsAndRefusesWrongTypes) {
  auto read = read_find_request(R"({"query":"a","matchCase":true,"regex":true,"include":"*.c","searchIgnored":true})");
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(read.value().query.match_case);
  // `wholeWord` is absent from the JSON, so this checks its default.
  EXPECT_FALSE(read.value().query.whole_word);
  EXPECT_TRUE(read.value().query.regex);
  EXPECT_EQ(read.value().include, "*.c");
  EXPECT_TRUE(read.value().search_ignored);
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({})", "`query` must be a string"},
      {R"({"query":"a","wholeWord":"yes"})", "`wholeWord` must be a boolean"},
      {R"({"query":"a","replacement":"b","files":[{"path":"rel","identity":""}]})", "`path` must be an absolute path"},
      {R"({"query":"a","replacement":"b","files":[{"path":"/a","identity":"","line":0}]})",
       "`line` must be a line number from 1"},
  };
  for (const Case& c : cases) {
    // The word `replacement` in the JSON selects the reader, so a find case must not contain it.
    // Both outcomes become a `Status` so that one check serves both.
    auto result =
        std::string(c.json).find("replacement") != std::string::npos
            ? Status(read_replace_request(c.json).ok() ? Status(done()) : fail(read_replace_request(c.json).error()))
            : Status(read_find_request(c.json).ok() ? Status(done()) : fail(read_find_request(c.json).error()));
    ASSERT_FALSE(result.ok()) << c.json;
    EXPECT_EQ(result.error(), c.error) << c.json;
  }
}

}  // namespace
}  // namespace vellix::files
