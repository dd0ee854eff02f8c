// The page's browser tests run against a stand-in host (ui/tests/browser/fakeHost.js). It must
// answer no command or service that the real host refuses: a page test would then pass on a call
// that fails in the window.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "app/app_description.h"
#include "app/command_table.h"

namespace vellix::app {
namespace {

TEST(StandInHost, AnswersOnlyWhatTheHostAnswers) {
  std::ifstream file(std::string(VELLIX_SOURCE_DIR) + "/ui/tests/browser/fakeHost.js");
  ASSERT_TRUE(file) << "the stand-in host's source was not found";
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::regex label(R"(case '([^']+)':)");
  std::vector<std::string> names;
  for (auto match = std::sregex_iterator(text.begin(), text.end(), label); match != std::sregex_iterator(); ++match) {
    names.push_back((*match)[1]);
  }
  ASSERT_GT(names.size(), 10u) << "the stand-in host's commands were not found";
  for (const std::string& name : names) {
    EXPECT_TRUE(is_command_name(name) || is_granted_shell_service(name)) << name << " is not answered by the host";
  }
}

}  // namespace
}  // namespace vellix::app
