// A save whose text is posted in parts, run as the bridge runs it: the call waits for its text
// outside the command queue, touching nothing on disk, while the page's calls about other files
// are answered; once the text is here the save runs in its turn, and every way a part can fail to
// come leaves the document on disk as it was, with nothing beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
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

std::string json_string(const std::string& text) { return "\"" + text + "\""; }

struct Answer {
  std::string tag;
  std::string body;
  int count = 0;
};

class Recording final : public core::ReplySink {
 public:
  explicit Recording(Answer& into) : into_(into) {}
  void answer(std::string_view tag, std::string_view body) override {
    into_ = {std::string(tag), std::string(body), into_.count + 1};
  }
  void answer_by_pickup(std::string_view, std::string_view) override { into_ = {"f", "", into_.count + 1}; }

 private:
  Answer& into_;
};

std::unique_ptr<core::PendingReply> reply_into(Answer& answer) {
  return std::make_unique<core::PendingReply>(std::make_unique<Recording>(answer));
}

// The test's thread as the main loop.
class Loop final : public core::MainThread {
 public:
  void post(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(work));
    }
    ready_.notify_one();
  }
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds idle = 30s) {
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_for(lock, idle, [&] { return !work_.empty(); })) return false;
      auto work = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      work();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> work_;
};

// The host's way for commands, with the real command table; members end in reverse, so that the
// calls still waiting (their text closed off first) are finished before the rest go.
struct Bridge {
  explicit Bridge(core::UploadParts::Limits limits) : registry(limits) {}
  core::UploadParts registry;
  Loop loop;
  const core::CommandHandler handler = [](std::string_view name, CommandArguments args, std::stop_token stop,
                                          const AnswerSoFar& so_far) {
    return dispatch_command(kApp, name, args, std::move(stop), so_far);
  };
  core::CommandQueue queue;
  core::Host host{&queue, &handler, &loop, nullptr};
  struct Closing {
    core::UploadParts& registry;
    ~Closing() { registry.close(); }
  } closing{registry};

  void save(const std::string& path, const std::string& expected, const std::vector<std::string>& ids, Answer& answer) {
    core::route_call(host, "save_text_file",
                     std::make_unique<core::PostedStringArguments>(
                         "{\"path\":" + json_string(path) + ",\"expected\":" + json_string(expected) + "}", "content",
                         registry.expect(ids)),
                     reply_into(answer));
  }
  void call(const char* name, const std::string& path, Answer& answer) {
    core::route_call(host, name, std::make_unique<core::TextArguments>("{\"path\":" + json_string(path) + "}"),
                     reply_into(answer));
  }
};

TEST(StreamedSave, WaitsForItsTextTouchingNothingWhileOtherFilesAreAnswered) {
  Scratch scratch;
  const std::string path = scratch.file("doc.txt", "old text");
  const std::string other = scratch.file("other.txt", "other");
  Answer saved;
  Answer other_identity;
  Answer read_after;
  Bridge bridge(core::UploadParts::default_limits());
  const auto ids = ids_for(2, 1);
  const std::string first(100000, 'a');
  EXPECT_EQ(bridge.registry.deliver(ids[0], first), Arrival::Kept);
  bridge.save(path, files::file_identity(path).value(), ids, saved);
  // Sent after the save: the other file's version comes at once, the document's text after it.
  bridge.call("read_text_file", path, read_after);
  bridge.call("file_identity", other, other_identity);
  ASSERT_TRUE(bridge.loop.run_until([&] { return other_identity.count == 1; }, 10s))
      << "a call about another file waited for the save's text";
  EXPECT_EQ(other_identity.body, files::file_identity(other).value());
  EXPECT_EQ(saved.count, 0);
  EXPECT_EQ(read_after.count, 0);
  // Nothing of the save is on disk before its text is all here.
  EXPECT_EQ(names_in(scratch.root()), (std::set<std::string>{"doc.txt", "other.txt"}));
  EXPECT_EQ(Scratch::read(path), "old text");
  EXPECT_EQ(bridge.registry.deliver(ids[1], "\u00e9 end"), Arrival::Kept);
  ASSERT_TRUE(bridge.loop.run_until([&] { return saved.count == 1 && read_after.count == 1; }));
  ASSERT_EQ(saved.tag, "s") << saved.body;
  EXPECT_EQ(saved.body, files::file_identity(path).value());
  // (Compared whole, not printed.)
  EXPECT_TRUE(Scratch::read(path) == first + "\u00e9 end");
  EXPECT_TRUE(read_after.body == first + "\u00e9 end");
  EXPECT_EQ(names_in(scratch.root()), (std::set<std::string>{"doc.txt", "other.txt"}));
  EXPECT_EQ(bridge.registry.held_bytes(), 0u);
}

// Each way a save's text fails to come whole: the error, the document as it was, no temporary file,
// and the parts still on their way dropped when they come.
TEST(StreamedSave, APartThatFailsLeavesTheDocumentAndNothingBesideIt) {
  struct Case {
    const char* name;
    bool same_identity;               // false: the file changed on disk since it was read
    std::vector<std::string> before;  // parts delivered, from the first
    std::function<void(core::UploadParts&, const std::vector<std::string>&)> then;
    std::string error;
  };
  const auto nothing = [](core::UploadParts&, const std::vector<std::string>&) {};
  const std::vector<Case> cases = {
      {"a part never comes", true, {"first "}, nothing, std::string(core::kArgumentsLostMessage)},
      {"none comes", true, {}, nothing, std::string(core::kArgumentsLostMessage)},
      {"a part's body is cut short",
       true,
       {"first "},
       [](core::UploadParts& registry, const auto& ids) { registry.lost(ids[1]); },
       std::string(core::kArgumentsLostMessage)},
      {"the page's process ends",
       true,
       {"first "},
       [](core::UploadParts& registry, const auto&) { registry.end_waiting_calls(); },
       std::string(core::kArgumentsLostMessage)},
      {"the file changed",
       false,
       {"first ", "second "},
       [](core::UploadParts& registry, const auto& ids) { registry.deliver(ids[2], "third"); },
       std::string(files::kChangedOnDiskMessage)},
      {"a part is not UTF-8",
       true,
       {"first \xff", "second "},
       [](core::UploadParts& registry, const auto& ids) { registry.deliver(ids[2], "third"); },
       "the arguments for command `save_text_file` are not a readable JSON object: The input is not valid UTF-8"},
  };
  int next_id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const std::string path = scratch.file("doc.txt", "old text");
    Answer answer;
    Bridge bridge({1 << 20, 60s, 300ms});
    const auto ids = ids_for(3, next_id += 3);
    for (std::size_t i = 0; i < c.before.size(); ++i)
      EXPECT_EQ(bridge.registry.deliver(ids[i], c.before[i]), Arrival::Kept);
    const std::string expected = c.same_identity ? files::file_identity(path).value() : "0:0:0:0.0";
    bridge.save(path, expected, ids, answer);
    c.then(bridge.registry, ids);
    ASSERT_TRUE(bridge.loop.run_until([&] { return answer.count == 1; }));
    EXPECT_EQ(answer.tag, "e");
    EXPECT_EQ(answer.body, c.error);
    EXPECT_EQ(bridge.registry.deliver(ids[2], "late"), Arrival::Dropped);
    EXPECT_EQ(bridge.registry.held_bytes(), 0u);
    EXPECT_EQ(Scratch::read(path), "old text");
    EXPECT_EQ(names_in(scratch.root()), std::set<std::string>{"doc.txt"});
  }
}

}  // namespace
}  // namespace vellix::app
