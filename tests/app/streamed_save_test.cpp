// A save whose text is posted in parts writes each part to its temporary file as it comes, and
// every way a part can fail to come leaves the document on disk as it was, with nothing beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/command_table.h"
#include "core/host_calls.h"
#include "core/upload_parts.h"
#include "files/file_identity.h"
#include "files/scratch.h"

namespace vellix::app {
namespace {

using namespace std::chrono_literals;
using Arrival = core::UploadParts::Arrival;
using Kind = CommandReply::Kind;
using vellix::testing::Scratch;

const AppHandle kApp{"com.kestrow.tessary"};

std::vector<std::string> ids_for(int count, int first) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(first + i);
    ids.push_back(std::string(32 - n.size(), 'b') + n);
  }
  return ids;
}

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// The save as the bridge runs it: the call's arguments name parts that come through `registry`.
std::future<CommandReply> save(core::UploadParts& registry, const std::string& path, const std::string& expected,
                               const std::vector<std::string>& ids) {
  auto args = std::make_shared<core::PostedStringArguments>(
      R"({"path":")" + path + R"(","expected":")" + expected + R"("})", "content", registry.expect(ids));
  return std::async(std::launch::async,
                    [args] { return dispatch_command(kApp, "save_text_file", args->command_arguments()); });
}

TEST(StreamedSave, WritesTheFirstPartsBeforeTheLastHasCome) {
  Scratch scratch;
  const std::string path = scratch.file("doc.txt", "old text");
  core::UploadParts registry(core::UploadParts::default_limits());
  const auto ids = ids_for(2, 1);
  const std::string first(300000, 'a');
  EXPECT_EQ(registry.deliver(ids[0], first), Arrival::Kept);
  auto saved = save(registry, path, files::file_identity(path).value(), ids);
  // The first part reaches the temporary file while the second is still on its way.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::string temporary;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : names_in(scratch.root())) {
      if (name != "doc.txt" && std::filesystem::file_size(scratch.path(name)) == first.size()) temporary = name;
    }
    if (!temporary.empty()) break;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(Scratch::read(path), "old text");
  EXPECT_EQ(registry.deliver(ids[1], "\u00e9 end"), Arrival::Kept);
  const CommandReply reply = saved.get();
  ASSERT_EQ(reply.kind, Kind::Text) << reply.payload;
  EXPECT_EQ(reply.payload, files::file_identity(path).value());
  EXPECT_EQ(Scratch::read(path), first + "\u00e9 end");
  EXPECT_EQ(names_in(scratch.root()), std::set<std::string>{"doc.txt"});
  EXPECT_EQ(registry.held_bytes(), 0u);
}

// Each way a save's text fails to come whole: the error, the document as it was, no temporary file,
// and the parts still on their way dropped when they come.
TEST(StreamedSave, APartThatFailsLeavesTheDocumentAndNothingBesideIt) {
  struct Case {
    const char* name;
    bool same_identity;                 // false: the file changed on disk since it was read
    std::vector<std::string> before;    // parts delivered before the save runs, from the first
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a part never comes", true, {"first "}, std::string(core::kArgumentsLostMessage)},
      {"none comes", true, {}, std::string(core::kArgumentsLostMessage)},
      {"the file changed, with parts still on their way", false, {"first "}, std::string(files::kChangedOnDiskMessage)},
      {"a part is not UTF-8", true, {"first \xff"},
       "the arguments for command `save_text_file` are not a readable JSON object: The input is not valid UTF-8"},
  };
  int next_id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const std::string path = scratch.file("doc.txt", "old text");
    core::UploadParts registry({1 << 20, 60s, 300ms});
    const auto ids = ids_for(3, next_id += 3);
    for (std::size_t i = 0; i < c.before.size(); ++i) EXPECT_EQ(registry.deliver(ids[i], c.before[i]), Arrival::Kept);
    const std::string expected = c.same_identity ? files::file_identity(path).value() : "0:0:0:0.0";
    const CommandReply reply = save(registry, path, expected, ids).get();
    EXPECT_EQ(reply.kind, Kind::Error);
    EXPECT_EQ(reply.payload, c.error);
    EXPECT_EQ(registry.deliver(ids[2], "late"), Arrival::Dropped);
    EXPECT_EQ(registry.held_bytes(), 0u);
    EXPECT_EQ(Scratch::read(path), "old text");
    EXPECT_EQ(names_in(scratch.root()), std::set<std::string>{"doc.txt"});
  }
}

}  // namespace
}  // namespace vellix::app
