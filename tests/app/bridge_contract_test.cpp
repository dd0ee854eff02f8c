// The error texts contract/bridge.json gives are the ones the host answers: the page and its
// stand-in host rely on the contract's words and codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "app/bridge_contract.h"
#include "app/command_table.h"
#include "files/file_identity.h"
#include "files/file_tests.h"
#include "files/list_dir.h"
#include "files/os_error.h"
#include "files/rename_delete.h"
#include "files/write_files.h"

namespace vellix::app {
namespace {

// Both fields must match in the same entry, so a text the contract gives only for another command
// does not count. The match is exact, down to case and punctuation.
bool lists_error(std::string_view command, std::string_view text) {
  return std::any_of(
      std::begin(contract::kCommandErrors), std::end(contract::kCommandErrors),
      [&](const contract::CommandError& error) { return error.command == command && error.text == text; });
}

TEST(BridgeContract, ListsTheErrorTextsEachCommandAnswers) {
  // The expected texts come from the host's own constants and functions, so rewording one without
  // the contract fails here. The check runs one way: a contract entry that no case names goes
  // unnoticed.
  const struct {
    const char* command;
    std::string text;
  } cases[] = {
      {"read_text_file", files::too_large_message()},
      {"read_text_file", std::string(files::kBinaryMessage)},
      {"read_text_file", std::string(files::kNotUtf8Message)},
      {"list_dir", files::too_many_entries_message(files::kMaxListedEntries)},
      {"list_dir", files::too_deep_message()},
      {"save_text_file", std::string(files::kChangedOnDiskMessage)},
      {"create_text_file", std::string(files::kCreateExistsMessage)},
      {"create_directory", std::string(files::kCreateExistsMessage)},
      {"rename_path", std::string(files::kRenameExistsMessage)},
      {"search_in_workspace", std::string(kSearchSuperseded)},
  };
  // EXPECT rather than ASSERT lets the loop go on, so one run reports each pair missing from the
  // contract.
  for (const auto& c : cases) EXPECT_TRUE(lists_error(c.command, c.text)) << c.command << ": " << c.text;
}

TEST(BridgeContract, CodesTheErrorsThePageActsOn) {
  // The text is built from ENOENT and then mapped back to a code, which ties the two functions
  // together.
  EXPECT_EQ(error_code(files::os_error_text(ENOENT)), "not_found");
  EXPECT_EQ(error_code(files::kChangedOnDiskMessage), "changed_on_disk");
}

}  // namespace
}  // namespace vellix::app
