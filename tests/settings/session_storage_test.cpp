#include "settings/session_storage.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "settings/scratch_env.h"

namespace vellix::settings {
namespace {

using test::mode_of;
using test::names_in;
using test::read_file;
using test::write_file;

const AppHandle kApp{"com.kestrow.tessary"};

// load_session on a thread with the stack of an ordinary thread of the editor's: a record that
// overflows it ends the test process, as it ended every start.
Result<std::string> load_on_a_thread() {
  struct Job {
    std::optional<Result<std::string>> result;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
  pthread_t thread;
  EXPECT_EQ(pthread_create(
                &thread, &attributes,
                [](void* data) -> void* {
                  static_cast<Job*>(data)->result.emplace(load_session(kApp));
                  return nullptr;
                },
                &job),
            0);
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

class SessionStorage : public testing::Test {
 protected:
  test::ScratchEnv env;
  const std::string dir = env.state_dir(kApp.identifier);
  const std::string file = dir + "/session.json";

  std::vector<std::string> set_aside() const {
    std::vector<std::string> names;
    for (const std::string& name : names_in(dir)) {
      if (name.rfind("session-unreadable-", 0) == 0) names.push_back(name);
    }
    return names;
  }
};

// A record beyond what any start can use is moved aside, private, under a name of its own; the
// start goes on without it and says why and where it went; the next start no longer meets it.
TEST_F(SessionStorage, ARecordBeyondTheBoundsIsSetAsideAndNamedInTheAnswer) {
  const struct {
    const char* name;
    std::string text;
    std::string problem;
  } cases[] = {
      {"70,000 nested arrays", R"({"tabs":)" + std::string(70000, '[') + std::string(70000, ']') + "}",
       "session.json nests arrays and objects deeper than 1024 levels; it was kept as "},
      {"one level past the bound", R"({"tabs":)" + std::string(1024, '[') + std::string(1024, ']') + "}",
       "session.json nests arrays and objects deeper than 1024 levels; it was kept as "},
      {"larger than 1 MiB", R"({"pad":")" + std::string(kMaxSessionBytes, 'x') + "\"}",
       "session.json is larger than the 1 MiB a session may have; it was kept as "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir);
    write_file(file, c.text);
    ::chmod(file.c_str(), 0644);

    const auto loaded = load_on_a_thread();
    ASSERT_FALSE(loaded.ok());
    const std::vector<std::string> kept = set_aside();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(loaded.error(), c.problem + dir + "/" + kept[0]);
    EXPECT_TRUE(read_file(dir + "/" + kept[0]) == c.text);
    EXPECT_EQ(mode_of(dir + "/" + kept[0]), 0600u);
    EXPECT_FALSE(std::filesystem::exists(file));

    const auto again = load_session(kApp);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again.value(), "null");
  }
}

TEST_F(SessionStorage, ARecordAtTheBoundsLoadsWhole) {
  const std::string deep = R"({"tabs":)" + std::string(1023, '[') + std::string(1023, ']') + "}";
  ASSERT_TRUE(save_session(kApp, deep).ok());
  const auto loaded = load_on_a_thread();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), deep);
  EXPECT_TRUE(set_aside().empty());
}

}  // namespace
}  // namespace vellix::settings
