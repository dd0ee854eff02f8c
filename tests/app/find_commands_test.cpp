/*
 * Drives the find and replace commands through dispatch_command. find_in_files answers with the id
 * of a search and not with its matches; find_in_files_results is then called with that id until a
 * part says it is done. The error cases compare the whole message, so a change of wording has to
 * be made here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/command_table.h"
#include "files/scratch.h"

namespace vellix::app {
namespace {

using Kind = CommandReply::Kind;
using vellix::testing::Scratch;

const AppHandle kApp{"com.kestrow.tessary"};

// Cuts the id out of the JSON text: 10 is the length of the key with its quotes, colon and opening
// quote, and the id ends at the next quote. The key has to be present, since npos + 10 wraps round
// to 9 and the cut would start at an arbitrary place.
std::string search_id(const CommandReply& started) {
  const auto at = started.payload.find("\"search\":\"") + 10;
  return started.payload.substr(at, started.payload.find('"', at) - at);
}

TEST(FindCommands, AStartedSearchIsTakenInPartsUntilDone) {
  Scratch scratch;
  scratch.file("a.txt", "needle\n");
  const CommandReply started = dispatch_command(
      kApp, "find_in_files", R"({"rootPath":")" + scratch.root() + R"(","request":{"query":"NEEDLE"}})");
  ASSERT_EQ(started.kind, Kind::Value) << started.payload;
  std::string all;
  for (;;) {
    const CommandReply part =
        dispatch_command(kApp, "find_in_files_results", R"({"search":")" + search_id(started) + "\"}");
    ASSERT_EQ(part.kind, Kind::Value) << part.payload;
    // Added before the check for "done", because the last part may carry matches too. The result
    // is several JSON texts in a row, good for searching but not for parsing.
    all += part.payload;
    if (part.payload.find("\"done\":true") != std::string::npos) break;
  }
  EXPECT_NE(all.find(R"("relativePath":"a.txt","identity":")"), std::string::npos) << all;
  // The query "NEEDLE" finds "needle" because a request without a case option ignores case. The
  // pair 0 and 6 covers the six letters from the start of the line.
  EXPECT_NE(all.find(R"("lines":[{"line":1,"text":"needle","offset":0,"matches":[[0,6]]}])"), std::string::npos) << all;
}

TEST(FindCommands, ErrorsOfTheRequestAndThePattern) {
  struct Case {
    const char* name;
    std::string args;
    const char* error;
  };
  const Case cases[] = {
      {"find_in_files", R"({"rootPath":"/tmp","request":{"query":"(","regex":true}})", "missing ): ("},
      {"find_in_files", R"({"rootPath":"rel","request":{"query":"a"}})",
       "invalid argument `rootPath` for command `find_in_files`: expected an absolute path beginning with \"/\", got a "
       "relative path"},
      {"find_in_files", R"({"rootPath":"/tmp","request":{"query":1}})",
       "invalid argument `request` for command `find_in_files`: `query` must be a string"},
      {"find_in_files_results", R"({"search":"999999"})", "search superseded by a newer search"},
      {"replace_in_text", R"({"request":{"query":"a[","regex":true,"replacement":"","files":[]},"text":"a"})",
       "missing ]: ["},
      {"undo_replace_in_files", R"({"undo":"nothing"})", "This replacement cannot be undone any more."},
  };
  for (const Case& c : cases) {
    const CommandReply reply = dispatch_command(kApp, c.name, c.args);
    EXPECT_EQ(reply.kind, Kind::Error) << c.args;
    EXPECT_EQ(reply.payload, c.error) << c.args;
  }
}

}  // namespace
}  // namespace vellix::app
