// A host without a window, built from the platform-free sources and the strict-POSIX stub
// platform: page calls go through the core's routing, the command thread and the reply protocol
// as in the real window. It runs a few calls whose answers depend on the platform functions
// (the no-replace rename, the byte searches, error texts) and exits non-zero on a wrong answer.
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "core/host_calls.h"
#include "base/json_text.h"

namespace {

using namespace vellix;

// An empty tag means that no answer has arrived yet. In the checks below "v" comes with JSON, "s"
// with plain text and "e" with an error text.
struct Answer {
  std::string tag;
  std::string body;
};

// Writes the reply into an Answer owned by the caller, which must outlive the sink. A pickup reply
// is recorded as "f" plus its kind, with the token as the body.
class RecordingSink final : public core::ReplySink {
 public:
  explicit RecordingSink(Answer& into) : into_(into) {}
  void answer(std::string_view tag, std::string_view body) override { into_ = {std::string(tag), std::string(body)}; }
  void answer_by_pickup(std::string_view token, std::string_view kind) override {
    into_ = {"f" + std::string(kind), std::string(token)};
  }

 private:
  Answer& into_;
};

// Stands for the window's main loop: other threads post work, and the thread inside run_until
// executes it in the order it was posted.
class LoopThread final : public core::MainThread {
 public:
  void post(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(work));
    }
    ready_.notify_one();
  }
  // Runs posted work until `done` holds.
  void run_until(const std::function<bool()>& done) {
    // done is read without the lock, so it should depend on state that posted work changes on this
    // thread. It must also come true through such work, because the wait below ends only when
    // something is queued.
    while (!done()) {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return !work_.empty(); });
      auto work = std::move(work_.front());
      work_.pop_front();
      // Released before the work runs: work that posts again would otherwise lock the same mutex
      // twice.
      lock.unlock();
      work();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> work_;
};

// Reports dialogs, opener and window as absent and ignores requests. The dialog methods drop the
// reply object they receive without answering it.
class NoWindow final : public core::ShellServices {
 public:
  bool dialogs_enabled() const override { return false; }
  bool opener_enabled() const override { return false; }
  const app::Identity& identity() const override { return identity_; }
  void open_dialog(bool, const std::string&, std::unique_ptr<core::PendingReply>) override {}
  void save_dialog(const std::string&, const std::string&, std::unique_ptr<core::PendingReply>) override {}
  void message_dialog(const std::string&, const std::string&, std::unique_ptr<core::PendingReply>) override {}
  void open_url(const std::string&) override {}
  void reveal(const std::string&) override {}
  void write_clipboard(const std::string&) override {}
  void set_close_guard(bool) override {}
  void set_unsaved_work(bool) override {}
  void request_close() override {}
  void destroy_window() override {}
  void release_page_memory() override {}
  void watch_file(const std::string&) override {}
  void unwatch_file(const std::string&) override {}
  bool has_window() const override { return false; }
  core::WindowSize inner_size() const override { return {}; }
  core::WindowSize outer_size() const override { return {}; }
  std::string title() const override { return {}; }
  bool is_visible() const override { return false; }

 private:
  app::Identity identity_{"Stub Host", "0.0.0", "com.example.stub", "", "", "", ""};
};

// Paths and names go into hand-built JSON arguments, so the quotes and escapes come from here.
std::string quoted(const std::string& text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace

int main() {
  // mkdtemp writes the final name into this array, so it cannot be a string constant. Exit code 2
  // keeps a failed setup apart from a wrong answer.
  char scratch[] = "/tmp/vellix-stub-host-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  const std::string root = scratch;

  const app::AppHandle app{"com.example.stub"};
  const core::CommandHandler handler = [&app](std::string_view name, app::CommandArguments args, std::stop_token stop,
                                              const app::AnswerSoFar& so_far) {
    return app::dispatch_command(app, name, args, std::move(stop), so_far);
  };
  LoopThread loop;
  NoWindow window;
  int failures = 0;
  {
    // The queue lives in an inner scope, so it is destroyed before the handler, loop and window
    // that the host points to, and before the files are removed.
    core::CommandQueue queue;
    const core::Host host{&queue, &handler, &loop, &window};
    const auto call = [&](const std::string& name, const std::string& args) {
      // The sink keeps a reference to this local, which is valid because the call does not return
      // until the tag is filled.
      Answer answer;
      core::route_call(host, name, std::make_unique<core::TextArguments>(args),
                       std::make_unique<core::PendingReply>(std::make_unique<RecordingSink>(answer)));
      loop.run_until([&] { return !answer.tag.empty(); });
      return answer;
    };
    const auto expect = [&](const char* what, const Answer& got, const std::string& tag, const std::string& part) {
      if (got.tag == tag && got.body.find(part) != std::string::npos) return;
      std::fprintf(stderr, "%s: got [%s] %s\n", what, got.tag.c_str(), got.body.c_str());
      ++failures;
    };

    const std::string a = root + "/a.txt", b = root + "/b.txt";
    expect("write",
           call("write_file", "{\"path\":" + quoted(a) + ",\"content\":\"caf\\u00e9 line\\nsecond w\\u00f6rd\\n\"}"),
           "v", "null");
    expect("write", call("write_file", "{\"path\":" + quoted(b) + ",\"content\":\"b\"}"), "v", "null");
    expect("rename onto a file", call("rename_path", "{\"path\":" + quoted(a) + ",\"newPath\":" + quoted(b) + "}"), "e",
           "");
    expect("read", call("read_text_file", "{\"path\":" + quoted(a) + "}"), "s", "second w\xc3\xb6rd");
    // From here a.txt exists as c.txt, which is why the cleanup removes just b.txt and c.txt.
    const std::string c = root + "/c.txt";
    expect("rename", call("rename_path", "{\"path\":" + quoted(a) + ",\"newPath\":" + quoted(c) + "}"), "v", "null");
    expect("missing", call("read_text_file", "{\"path\":" + quoted(a) + "}"), "e",
           "No such file or directory (os error 2)");
    expect("search", call("search_in_workspace", "{\"query\":\"W\\u00d6RD\",\"rootPath\":" + quoted(root) + "}"), "v",
           "\"line\":2,\"column\":8");
    // The name comes from the identity held by NoWindow.
    expect("shell service", call("shell.app.name", "{}"), "v", "\"Stub Host\"");
    expect("unknown command", call("no_such_command", "{}"), "e", "command `no_such_command` not found");
  }
  ::unlink((root + "/b.txt").c_str());
  ::unlink((root + "/c.txt").c_str());
  ::rmdir(root.c_str());
  if (failures == 0) std::puts("the stub host answered every call as expected");
  return failures == 0 ? 0 : 1;
}
