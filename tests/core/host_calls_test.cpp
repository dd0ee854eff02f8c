// The core's side of a page call, driven without a window: the reply protocol, the shell
// services' argument checks, and commands answered on the main thread.
#include "core/host_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/reply_pickup.h"
#include "core/upload_parts.h"

namespace vellix::core {
namespace {

struct Answer {
  std::string tag;
  std::string body;
  std::string kind;  // for pickups
  int count = 0;
  std::thread::id thread;
};

class RecordingSink final : public ReplySink {
 public:
  explicit RecordingSink(Answer& into) : into_(into) {}
  void answer(std::string_view tag, std::string_view body) override {
    into_ = {std::string(tag), std::string(body), "", into_.count + 1, std::this_thread::get_id()};
  }
  void answer_by_pickup(std::string_view token, std::string_view kind) override {
    into_ = {"f", std::string(token), std::string(kind), into_.count + 1, std::this_thread::get_id()};
  }

 private:
  Answer& into_;
};

std::unique_ptr<PendingReply> reply_into(Answer& answer) {
  return std::make_unique<PendingReply>(std::make_unique<RecordingSink>(answer));
}

// A main loop run by the test's own thread.
class TestLoop final : public MainThread {
 public:
  void post(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(work));
    }
    ready_.notify_one();
  }
  // False when nothing is posted for a long while although `done` does not hold yet.
  bool run_until(const std::function<bool()>& done) {
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_for(lock, std::chrono::seconds(30), [&] { return !work_.empty(); })) return false;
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

// Records the leaf calls it receives, one line each.
class FakeShell final : public ShellServices {
 public:
  std::vector<std::string> calls;
  bool window = true;

  bool dialogs_enabled() const override { return true; }
  bool opener_enabled() const override { return true; }
  const app::Identity& identity() const override { return identity_; }
  void open_dialog(bool directory, const std::string& title, std::unique_ptr<PendingReply> reply) override {
    calls.push_back(std::string("open_dialog ") + (directory ? "folder " : "file ") + title);
    reply->value("null");
  }
  void save_dialog(const std::string& title, const std::string& path, std::unique_ptr<PendingReply> reply) override {
    calls.push_back("save_dialog " + title + " " + path);
    reply->value("null");
  }
  void message_dialog(const std::string& title, const std::string& message, std::unique_ptr<PendingReply> reply) override {
    calls.push_back("message_dialog " + title + " " + message);
    reply->value("null");
  }
  void open_url(const std::string& url) override { calls.push_back("open_url " + url); }
  void reveal(const std::string& path) override { calls.push_back("reveal " + path); }
  void write_clipboard(const std::string& text) override { calls.push_back("clipboard " + text); }
  void set_close_guard(bool on) override { calls.push_back(on ? "guard on" : "guard off"); }
  void set_unsaved_work(bool on) override { calls.push_back(on ? "unsaved on" : "unsaved off"); }
  void request_close() override { calls.push_back("close"); }
  void destroy_window() override { calls.push_back("destroy"); }
  void release_page_memory() override { calls.push_back("release page memory"); }
  void watch_file(const std::string& path) override { calls.push_back("watch " + path); }
  void unwatch_file(const std::string& path) override { calls.push_back("unwatch " + path); }
  bool has_window() const override { return window; }
  WindowSize inner_size() const override { return {800, 600}; }
  WindowSize outer_size() const override { return {820, 640}; }
  int scale_factor() const override { return 2; }
  std::string title() const override { return "T \"q\""; }
  WindowState state() const override {
    WindowState state;
    state.maximized = true;
    return state;
  }

 private:
  app::Identity identity_{"Name", "1.2.3", "com.example.id", "", ""};
};

// A host without a window: the stand-in shell, the test's thread as the main loop, and a command
// thread running `handler`. Members end in reverse, so the queue finishes before the rest go.
struct TestHost {
  explicit TestHost(CommandHandler run = {}) : handler(std::move(run)) {}
  FakeShell shell;
  TestLoop loop;
  CommandQueue queue;
  const CommandHandler handler;
  const Host host{&queue, &handler, &loop, &shell};
};

TEST(ShellServiceCalls, ArgumentsAreCheckedBeforeTheLeafCall) {
  struct Case {
    const char* name;
    const char* args;
    const char* tag;
    const char* body;
    std::string leaf;  // the leaf call made, or "" for none
  };
  const Case cases[] = {
      {"shell.dialog.open", "{}", "v", "null", "open_dialog file Open File"},
      {"shell.dialog.open", R"({"directory":true})", "v", "null", "open_dialog folder Open Folder"},
      {"shell.dialog.save", R"({"defaultPath":"/a/b.txt"})", "v", "null", "save_dialog Save /a/b.txt"},
      {"shell.dialog.message", R"({"title":"T","message":"M"})", "v", "null", "message_dialog T M"},
      {"shell.opener.open_url", R"({"url":"HTTPS://example.com"})", "v", "null", "open_url HTTPS://example.com"},
      {"shell.opener.open_url", R"({"url":"Mailto:a@b"})", "v", "null", "open_url Mailto:a@b"},
      {"shell.opener.open_url", R"({"url":"file:///etc/passwd"})", "e",
       "only http, https, mailto and tel addresses can be opened", ""},
      {"shell.opener.open_url", R"({"url":"-https://x"})", "e", "only http, https, mailto and tel addresses can be opened", ""},
      {"shell.opener.reveal", R"({"path":"relative/x"})", "e", "only an absolute path can be revealed", ""},
      {"shell.opener.reveal", R"({"path":"--help"})", "e", "only an absolute path can be revealed", ""},
      {"shell.opener.reveal", R"({"path":"/x/y"})", "v", "null", "reveal /x/y"},
      // A NUL would cut a name short where it is handed on as a C string; the clipboard's text is data.
      {"shell.opener.reveal", R"({"path":"/x\u0000y"})", "e",
       "invalid argument `path` for shell service `shell.opener.reveal`: a NUL character (U+0000) is not allowed in this string", ""},
      {"shell.clipboard.write_text", R"({"text":"a\u0000b"})", "v", "null", std::string("clipboard a\0b", 13)},
      {"shell.window.set_unsaved_work", R"({"unsaved":true})", "v", "null", "unsaved on"},
      {"shell.window.set_unsaved_work", R"({"unsaved":"yes"})", "v", "null", "unsaved off"},
      {"shell.window.close", "{}", "v", "null", "close"},
      {"shell.page.release_memory", "{}", "v", "null", "release page memory"},
      {"shell.app.version", "{}", "v", "\"1.2.3\"", ""},
      {"shell.window.inner_size", "{}", "v", R"({"width":800,"height":600})", ""},
      {"shell.window.title", "{}", "v", R"("T \"q\"")", ""},
      {"shell.window.is_maximized", "{}", "v", "true", ""},
      {"shell.window.is_minimized", "not json", "v", "false", ""},
      {"shell.fs.read", "{}", "e", "shell service `shell.fs.read` is not allowed for this page", ""},
  };
  for (const Case& c : cases) {
    TestHost test;
    Answer answer;
    route_call(test.host, c.name, std::make_unique<TextArguments>(c.args), reply_into(answer));
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(answer.tag, c.tag);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(test.shell.calls, c.leaf.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.leaf});
  }
}

// A long text for a service (a large copy) may come after its call: the window's thread, which
// receives it, does not wait for it, and a text that never comes fails the call.
TEST(ShellServiceCalls, ALongTextStillOnItsWayIsAwaitedOffTheMainThread) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  struct Case {
    const char* name;
    bool comes;
    const char* tag;
    std::string body;
    std::vector<std::string> leaf;
  };
  const std::vector<Case> cases = {
      {"the text comes", true, "v", "null", {"clipboard copied text"}},
      {"the text never comes", false, "e", std::string(kArgumentsLostMessage), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadParts registry({1 << 20, std::chrono::seconds(60), std::chrono::milliseconds(200)});
    TestHost test;
    Answer answer;
    route_call(test.host, "shell.clipboard.write_text",
               std::make_unique<PostedStringArguments>("{}", "text", registry.expect({id})), reply_into(answer));
    EXPECT_EQ(answer.count, 0);
    if (c.comes) {
      EXPECT_EQ(registry.deliver(id, "copied text"), UploadParts::Arrival::Kept);
    }
    ASSERT_TRUE(test.loop.run_until([&] { return answer.count > 0; }));
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(answer.tag, c.tag);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(test.shell.calls, c.leaf);
    EXPECT_EQ(answer.thread, std::this_thread::get_id());
  }
}

TEST(ShellServiceCalls, WindowQueriesAnswerAnErrorOnceTheWindowIsGone) {
  TestHost test;
  test.shell.window = false;
  const Host& host = test.host;
  for (const char* name : {"shell.window.inner_size", "shell.window.is_focused", "shell.window.title"}) {
    Answer answer;
    route_call(host, name, std::make_unique<TextArguments>("{}"), reply_into(answer));
    EXPECT_EQ(answer.tag, "e") << name;
    EXPECT_EQ(answer.body, "the window is gone") << name;
  }
  Answer identity;
  route_call(host, "shell.app.identifier", std::make_unique<TextArguments>("{}"), reply_into(identity));
  EXPECT_EQ(identity.body, "\"com.example.id\"");
}

TEST(ReplyProtocol, EachCallIsAnsweredOnceAndLargeBodiesArePickedUp) {
  {
    Answer answer;
    { auto reply = reply_into(answer); }
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(answer.tag, "e");
    EXPECT_EQ(answer.body, "the call was dropped");
  }
  {
    Answer answer;
    auto reply = reply_into(answer);
    reply->text("first");
    reply->error("second");
    reply.reset();
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(answer.tag, "s");
    EXPECT_EQ(answer.body, "first");
  }
  struct Case {
    bool as_text;
    std::size_t size;
    const char* tag;
  };
  for (const Case c : {Case{true, kReplyPickupMinBytes - 1, "s"}, Case{true, kReplyPickupMinBytes, "f"},
                       Case{false, kReplyPickupMinBytes - 1, "v"}, Case{false, kReplyPickupMinBytes, "f"}}) {
    Answer answer;
    const std::string body(c.size, 'x');
    auto reply = reply_into(answer);
    c.as_text ? reply->text(body) : reply->value(body);
    SCOPED_TRACE(c.size);
    ASSERT_EQ(answer.tag, c.tag);
    if (answer.tag != "f") {
      EXPECT_EQ(answer.body, body);
      continue;
    }
    EXPECT_EQ(answer.kind, c.as_text ? "s" : "v");
    auto held = take_reply(answer.body);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->bytes, body);
    EXPECT_EQ(held->content_type, c.as_text ? "text/plain; charset=utf-8" : "application/json; charset=utf-8");
    EXPECT_FALSE(take_reply(answer.body).has_value());
  }
}

TEST(CommandCalls, AreAnsweredOnTheMainThreadInTheOrderTheyArrived) {
  std::thread::id command_thread;
  TestHost test([&](std::string_view name, app::CommandArguments args, std::stop_token, const app::AnswerSoFar&) {
    command_thread = std::this_thread::get_id();
    if (name == "missing") return app::CommandReply{app::CommandReply::Kind::NotHandled, {}};
    return app::CommandReply{app::CommandReply::Kind::Value, std::string(args.json)};
  });
  const Host& host = test.host;
  TestLoop& loop = test.loop;
  std::vector<Answer> answers(3);
  route_call(host, "one", std::make_unique<TextArguments>("1"), reply_into(answers[0]));
  route_call(host, "two", std::make_unique<TextArguments>("2"), reply_into(answers[1]));
  route_call(host, "missing", std::make_unique<TextArguments>("{}"), reply_into(answers[2]));
  ASSERT_TRUE(loop.run_until([&] { return answers[2].count == 1; })) << "no answer came through the main thread";
  EXPECT_EQ(answers[0].body, "1");
  EXPECT_EQ(answers[1].body, "2");
  EXPECT_EQ(answers[2].tag, "e");
  EXPECT_EQ(answers[2].body, "command `missing` not found");
  for (const Answer& answer : answers) {
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(answer.thread, std::this_thread::get_id());
  }
  EXPECT_NE(command_thread, std::this_thread::get_id());
}

// Pieces of a tree answer go ahead of it, each on the main thread in the order given; the answer
// that follows is the command's, an error too, and pieces after it are dropped.
TEST(CommandCalls, PiecesOfAnAnswerGoAheadOfItOnTheMainThread) {
  struct PieceSink final : ReplySink {
    std::vector<std::string>& events;
    explicit PieceSink(std::vector<std::string>& into) : events(into) {}
    void answer(std::string_view tag, std::string_view body) override {
      events.push_back(std::string(tag) + ":" + std::string(body));
    }
    void answer_by_pickup(std::string_view, std::string_view) override { events.push_back("pickup"); }
    void tree_part(std::string_view piece, std::size_t open) override {
      EXPECT_EQ(main_thread, std::this_thread::get_id());
      events.push_back("part:" + std::string(piece) + "/" + std::to_string(open));
    }
    std::thread::id main_thread = std::this_thread::get_id();
  };
  TestHost test([](std::string_view name, app::CommandArguments, std::stop_token, const app::AnswerSoFar& so_far) {
    so_far("{\"children\":[", 1);
    so_far("{},", 1);
    if (name == "fails") return app::CommandReply{app::CommandReply::Kind::Error, "too many"};
    return app::CommandReply{app::CommandReply::Kind::Value, "{\"children\":[{},{}]}"};
  });
  const Host& host = test.host;
  TestLoop& loop = test.loop;
  const struct {
    const char* command;
    std::vector<std::string> expected;
  } cases[] = {
      {"lists", {"part:{\"children\":[/1", "part:{},/1", "v:{\"children\":[{},{}]}"}},
      {"fails", {"part:{\"children\":[/1", "part:{},/1", "e:too many"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> events;
    auto reply = std::make_unique<PendingReply>(std::make_unique<PieceSink>(events));
    route_call(host, c.command, std::make_unique<TextArguments>("{}"), std::move(reply));
    ASSERT_TRUE(loop.run_until([&] { return events.size() == c.expected.size(); }));
    EXPECT_EQ(events, c.expected);
  }
  std::vector<std::string> events;
  PendingReply late(std::make_unique<PieceSink>(events));
  late.error("gone");
  late.tree_part("{},", 1);
  EXPECT_EQ(events, std::vector<std::string>{"e:gone"});
}

// After a reload the old page's calls still waiting are dropped, unrun, so that the new page's do
// not wait behind them; the one running finishes, and the journal's run, keeping the gone page's
// unsaved text for the new one.
TEST(CommandCalls, CallsOfAGonePageAreDroppedButTheJournalsAndTheRunningOneFinish) {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::vector<std::string> ran;
  TestHost test([&](std::string_view name, app::CommandArguments, std::stop_token, const app::AnswerSoFar&) {
    std::unique_lock lock(mutex);
    ran.emplace_back(name);
    changed.notify_all();
    if (name == "write_file running") changed.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
    return app::CommandReply{app::CommandReply::Kind::Value, "null"};
  });
  Host host = test.host;
  struct Case {
    std::string call;
    bool from_new_page;
    bool runs;
  };
  const Case cases[] = {
      {"write_file running", false, true},
      {"file_identity", false, false},
      {"recovery_save", false, true},
      {"list_dir", false, false},
      {"write_file", false, false},
      {"recovery_discard", false, true},
      {"file_identity new", true, true},
  };
  std::vector<Answer> answers(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].from_new_page && host.page == test.host.page) {
      page_gone(host);
    }
    route_call(host, cases[i].call, std::make_unique<TextArguments>("{}"), reply_into(answers[i]));
    if (i == 0) {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return !ran.empty(); }));
    }
  }
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  ASSERT_TRUE(test.loop.run_until([&] { return answers.back().count == 1 && answers[0].count == 1; }));
  std::vector<std::string> expected_runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].call);
    EXPECT_EQ(answers[i].count, 1);
    EXPECT_EQ(answers[i].thread, std::this_thread::get_id());
    if (cases[i].runs) {
      expected_runs.push_back(cases[i].call);
      EXPECT_EQ(answers[i].tag, "v");
    } else {
      EXPECT_EQ(answers[i].tag, "e");
      EXPECT_EQ(answers[i].body, "the call was dropped");
    }
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(ran, expected_runs);
}

}  // namespace
}  // namespace vellix::core
