// The core's side of a page call, driven without a window: the reply protocol, the shell
// services' argument checks, and commands answered on the main thread.
#include "core/host_calls.h"
#include "files/os_error.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  std::string code;  // beside an error
};

class RecordingSink final : public ReplySink {
 public:
  explicit RecordingSink(Answer& into) : into_(into) {}
  void answer(std::string_view tag, std::string_view body) override {
    into_ = {std::string(tag), std::string(body), "", into_.count + 1, std::this_thread::get_id(), ""};
  }
  void answer_by_pickup(std::string_view token, std::string_view kind) override {
    into_ = {"f", std::string(token), std::string(kind), into_.count + 1, std::this_thread::get_id(), ""};
  }
  void answer_error(std::string_view message, std::string_view code) override {
    into_ = {"e", std::string(message), "", into_.count + 1, std::this_thread::get_id(), std::string(code)};
  }

 private:
  Answer& into_;
};

// The reply owns its sink. Destroying the reply unanswered is itself an answer, so a caller that
// keeps it must not let it go early.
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
  // False when nothing is posted for `idle` although `done` does not hold yet.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds idle = std::chrono::seconds(30)) {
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

// Records the leaf calls it receives, one line each.
class FakeShell final : public ShellServices {
 public:
  std::vector<std::string> calls;
  // Set to false by a test to play a host whose window has been closed.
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
  void message_dialog(const std::string& title, const std::string& message,
                      std::unique_ptr<PendingReply> reply) override {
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
  std::string title() const override { return "T \"q\""; }
  bool is_visible() const override { return true; }

 private:
  app::Identity identity_{"Name", "1.2.3", "com.example.id", "", "", "", ""};
};

// A host without a window: the stand-in shell, the test's thread as the main loop, and a command
// thread running `handler`. Members end in reverse, so the queue finishes before the rest go.
struct TestHost {
  explicit TestHost(CommandHandler run = {}) : handler(std::move(run)) {}
  FakeShell shell;
  TestLoop loop;
  const CommandHandler handler;
  CommandQueue queue;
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
      {"shell.opener.open_url", R"({"url":"-https://x"})", "e",
       "only http, https, mailto and tel addresses can be opened", ""},
      {"shell.opener.reveal", R"({"path":"relative/x"})", "e", "only an absolute path can be revealed", ""},
      {"shell.opener.reveal", R"({"path":"--help"})", "e", "only an absolute path can be revealed", ""},
      {"shell.opener.reveal", R"({"path":"/x/y"})", "v", "null", "reveal /x/y"},
      // A NUL would cut a name short where it is handed on as a C string; the clipboard's text is data.
      {"shell.opener.reveal", R"({"path":"/x\u0000y"})", "e",
       "invalid argument `path` for shell service `shell.opener.reveal`: a NUL character (U+0000) is not allowed in "
       "this string",
       ""},
      {"shell.clipboard.write_text", R"({"text":"a\u0000b"})", "v", "null", std::string("clipboard a\0b", 13)},
      {"shell.window.set_unsaved_work", R"({"unsaved":true})", "v", "null", "unsaved on"},
      {"shell.window.set_unsaved_work", R"({"unsaved":"yes"})", "v", "null", "unsaved off"},
      {"shell.window.close", "{}", "v", "null", "close"},
      {"shell.page.release_memory", "{}", "v", "null", "release page memory"},
      {"shell.app.name", "{}", "v", "\"Name\"", ""},
      {"shell.window.inner_size", "{}", "v", R"({"width":800,"height":600})", ""},
      {"shell.window.title", "{}", "v", R"("T \"q\"")", ""},
      {"shell.window.is_visible", "not json", "v", "true", ""},
      {"shell.window.outer_size", "{}", "v", R"({"width":820,"height":640})", ""},
      // Services the page never calls are not offered.
      {"shell.window.is_maximized", "{}", "e", "shell service `shell.window.is_maximized` is not allowed for this page",
       ""},
      {"shell.app.version", "{}", "e", "shell service `shell.app.version` is not allowed for this page", ""},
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
  for (const char* name : {"shell.window.inner_size", "shell.window.is_visible", "shell.window.title"}) {
    Answer answer;
    route_call(host, name, std::make_unique<TextArguments>("{}"), reply_into(answer));
    EXPECT_EQ(answer.tag, "e") << name;
    EXPECT_EQ(answer.body, "the window is gone") << name;
  }
  Answer identity;
  route_call(host, "shell.app.name", std::make_unique<TextArguments>("{}"), reply_into(identity));
  EXPECT_EQ(identity.body, "\"Name\"");
}

// The page acts on these errors by their code; their texts go out exactly as they were.
TEST(ReplyProtocol, ErrorsThePageActsOnCarryTheirCode) {
  const struct {
    std::string text;
    const char* code;
  } cases[] = {
      {files::os_error_text(ENOENT), "not_found"},
      {"The file has changed on disk.", "changed_on_disk"},
      {files::os_error_text(EACCES), ""},
      // Words of a missing file in another error are no code.
      {"command `read_text_file` not found", ""},
      {"No such file or directory (os error 2) ", ""},
  };
  for (const auto& c : cases) {
    Answer answer;
    reply_into(answer)->error(c.text);
    EXPECT_EQ(answer.tag, "e") << c.text;
    EXPECT_EQ(answer.body, c.text);
    EXPECT_EQ(answer.code, c.code) << c.text;
  }
}

// Covers the three promises of a reply: one dropped unanswered reports an error, only the first of
// several answers counts, and a body's size decides whether it is sent directly or left for
// pickup.
TEST(ReplyProtocol, EachCallIsAnsweredOnceAndLargeBodiesArePickedUp) {
  {
    Answer answer;
    { auto reply = reply_into(answer); }
    // The inner scope has just ended and destroyed the reply, whose destructor gave this answer.
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(answer.tag, "e");
    EXPECT_EQ(answer.body, "the call was dropped");
  }
  {
    Answer answer;
    auto reply = reply_into(answer);
    reply->text("first");
    reply->error("second");
    // Destroying a reply that has been answered must stay silent; otherwise the count would rise
    // and "first" would be replaced by the message for a dropped call.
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
  // The limit itself already goes by pickup: a body of kReplyPickupMinBytes gets "f", one byte
  // less is sent directly. Text and JSON values share the limit.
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
    // The kind carries the tag the body would have had if sent directly, so the page can still
    // tell text from a JSON value. The answer's body is now the token.
    EXPECT_EQ(answer.kind, c.as_text ? "s" : "v");
    auto held = take_reply(answer.body);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->bytes, body);
    EXPECT_EQ(held->content_type, c.as_text ? "text/plain; charset=utf-8" : "application/json; charset=utf-8");
    // A token works once; the first pickup removed the held body.
    EXPECT_FALSE(take_reply(answer.body).has_value());
  }
}

TEST(CommandCalls, AreAnsweredOnTheMainThreadInTheOrderTheyArrived) {
  // Written on the command thread and read here only after the third answer has passed through the
  // loop, whose mutex orders the two. It is declared before the host, so the handler's reference
  // stays valid while the host lives.
  std::thread::id command_thread;
  TestHost test([&](std::string_view name, app::CommandArguments args, std::stop_token, const app::AnswerSoFar&) {
    command_thread = std::this_thread::get_id();
    if (name == "missing") return app::CommandReply{app::CommandReply::Kind::NotHandled, {}};
    // Echoing the arguments makes each body tell which call it answers.
    return app::CommandReply{app::CommandReply::Kind::Value, std::string(args.json)};
  });
  const Host& host = test.host;
  TestLoop& loop = test.loop;
  // Sized once and never grown, since each sink keeps a reference to its element.
  std::vector<Answer> answers(3);
  route_call(host, "one", std::make_unique<TextArguments>("1"), reply_into(answers[0]));
  route_call(host, "two", std::make_unique<TextArguments>("2"), reply_into(answers[1]));
  route_call(host, "missing", std::make_unique<TextArguments>("{}"), reply_into(answers[2]));
  // Waiting for the last call alone is enough: commands run in order, so the first two must have
  // been answered by then. An answer out of turn would leave an empty body below.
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
  // Writes pieces and final answers into one list of strings, so their order relative to each
  // other can be compared, not just their content.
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
    // Taken when the sink is built, which happens on the test's thread, and compared with the
    // thread each piece arrives on.
    std::thread::id main_thread = std::this_thread::get_id();
  };
  // The value returned at the end is the complete text, not the remainder after the two pieces.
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
    // Pieces and answer arrive as posted work, so the loop runs until as many events are in as the
    // row expects: two pieces and one answer.
    ASSERT_TRUE(loop.run_until([&] { return events.size() == c.expected.size(); }));
    EXPECT_EQ(events, c.expected);
  }
  std::vector<std::string> events;
  // Built without a host, so the rule is seen to lie in PendingReply itself: once the error is
  // out, a later piece never reaches the sink.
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
      {"write_file running", false, true}, {"file_identity", false, false}, {"recovery_save", false, true},
      {"list_dir", false, false},          {"write_file", false, false},    {"recovery_discard", false, true},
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

// However a test ends, no more text comes once it is over, before the host goes (which hands the
// calls still waiting to the queue, to be finished).
struct ClosedFirst {
  UploadParts& registry;
  ~ClosedFirst() { registry.close(); }
};

// A call whose long text is still on its way waits outside the command queue and joins it once the
// text is all here, or once it failed to come. Meanwhile the page's later calls run, but for those
// that may touch what it touches (the same file, a folder holding it, the same journal entry, or
// anything, for a command not known here), which keep their order behind it, as do the calls that
// must follow those.
TEST(CommandCalls, ACallWaitingForItsTextHoldsBackOnlyTheCallsThatMayTouchWhatItTouches) {
  struct Later {
    const char* name;
    const char* args;
    bool held;            // runs only after the waiting call
    bool posted = false;  // its own long text is posted too, and all of it is already here
  };
  struct Case {
    const char* name;
    const char* command;  // the call whose text is on its way
    const char* others;   // its other arguments
    const char* key;      // the text's argument
    bool comes;           // false: the text never comes, and the call fails after its wait
    std::vector<Later> later;
  };
  const std::vector<Case> cases = {
      {"a save",
       "save_text_file",
       R"({"path":"/w/a.txt","expected":""})",
       "content",
       true,
       {
           {"file_identity", R"({"path":"/w/b.txt"})", false},
           {"file_identity", R"({"path":"/w/a.txt"})", true},
           {"read_text_file", R"({"path":"/w/./sub/../a.txt"})", true},
           {"file_identity", R"({"path":"/w/a.txt.bak"})", false},
           {"list_dir", R"({"path":"/w/"})", true},
           // A read beside the held read of its folder.
           {"list_dir", R"({"path":"/w/sub"})", false},
           {"rename_path", R"({"path":"/x/c.txt","newPath":"/x/d.txt"})", false},
           // Behind the listing held, which must not show it.
           {"rename_path", R"({"path":"/w/c.txt","newPath":"/w/d.txt"})", true},
           {"rename_path", R"({"path":"/x/e.txt","newPath":"/w/a.txt"})", true},
           // Behind the rename held behind the save.
           {"file_identity", R"({"path":"/x/e.txt"})", true},
           // Refused by the command, which touches nothing.
           {"delete_path", R"({"path":"a.txt"})", false},
           {"write_file", R"({"path":"/x/b.txt"})", false, true},
           {"write_file", R"({"path":"/w/a.txt"})", true, true},
           {"load_settings", "{}", false},
           {"save_session", R"({"session":{}})", false},
           {"recovery_save", R"({"key":"k","content":"x"})", false},
           {"recovery_load", "{}", false},
           {"open_print_preview", R"({"name":"n","html":"h"})", false},
           {"search_in_workspace", R"({"query":"x","rootPath":"/"})", true},
           {"file_identity", R"({"path":"/y"})", false},
           // After the search held, though elsewhere: the newer search is the one answered.
           {"search_in_workspace", R"({"query":"x","rootPath":"/y"})", true},
           // Behind the search held, which must not find it.
           {"create_directory", R"({"path":"/y/new"})", true},
           // A command this table does not know may change anything: it, and all after it, wait.
           {"frobnicate", "{}", true},
           {"file_identity", R"({"path":"/elsewhere"})", true},
       }},
      {"a save whose text never comes",
       "save_text_file",
       R"({"path":"/w/a.txt","expected":""})",
       "content",
       false,
       {
           {"file_identity", R"({"path":"/w/b.txt"})", false},
           {"file_identity", R"({"path":"/w/a.txt"})", true},
       }},
      {"a journal entry",
       "recovery_save",
       R"({"key":"k1","path":"","name":"n","language":"plaintext"})",
       "content",
       true,
       {
           {"recovery_discard", R"({"key":"k2"})", false},
           {"recovery_discard", R"({"key":"k1"})", true},
           {"write_file", R"({"path":"/w/a.txt","content":"x"})", false},
           {"recovery_load", "{}", true},
       }},
      {"a print preview",
       "open_print_preview",
       R"({"name":"n"})",
       "html",
       true,
       {
           {"list_dir", R"({"path":"/"})", false},
           {"open_print_preview", R"({"name":"m","html":"h"})", false},
       }},
      {"a call whose path is the long text",
       "write_file",
       R"({"content":"x"})",
       "path",
       true,
       {
           {"file_identity", R"({"path":"/anywhere"})", true},
       }},
  };
  int next_id = 0;
  const auto new_id = [&] {
    const std::string n = std::to_string(++next_id);
    return std::string(32 - n.size(), 'c') + n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Before the host, which lets its calls go first, as do the answers.
    Answer waiting;
    std::vector<Answer> answers(c.later.size());
    UploadParts registry({1 << 20, std::chrono::seconds(60),
                          c.comes ? std::chrono::milliseconds(3600000) : std::chrono::milliseconds(300)});
    std::mutex mutex;
    std::vector<std::string> ran;
    TestHost test([&](std::string_view name, app::CommandArguments args, std::stop_token, const app::AnswerSoFar&) {
      const std::string call = std::string(name) + " " + std::string(args.json);
      if (args.posted != nullptr) {
        auto text = files::join_parts(*args.posted);
        if (!text) return app::CommandReply{app::CommandReply::Kind::Error, text.error()};
      }
      std::lock_guard lock(mutex);
      ran.push_back(call);
      return app::CommandReply{app::CommandReply::Kind::Value, "null"};
    });
    const auto ran_so_far = [&] {
      std::lock_guard lock(mutex);
      return ran;
    };
    const ClosedFirst closing{registry};
    const std::string id = new_id();
    route_call(test.host, c.command, std::make_unique<PostedStringArguments>(c.others, c.key, registry.expect({id})),
               reply_into(waiting));
    std::vector<std::string> expected_runs;
    std::vector<std::string> held;
    for (std::size_t i = 0; i < c.later.size(); ++i) {
      const Later& later = c.later[i];
      std::unique_ptr<CallArguments> args;
      if (later.posted) {
        const std::string own = new_id();
        EXPECT_EQ(registry.deliver(own, "text"), UploadParts::Arrival::Kept);
        args = std::make_unique<PostedStringArguments>(later.args, "content", registry.expect({own}));
      } else {
        args = std::make_unique<TextArguments>(later.args);
      }
      route_call(test.host, later.name, std::move(args), reply_into(answers[i]));
      (later.held ? held : expected_runs).push_back(std::string(later.name) + " " + later.args);
    }
    // Those that need not wait are answered while the text is still on its way.
    const auto answered_unless_held = [&] {
      for (std::size_t i = 0; i < c.later.size(); ++i) {
        if (!c.later[i].held && answers[i].count == 0) return false;
      }
      return true;
    };
    if (c.comes) {
      ASSERT_TRUE(test.loop.run_until(answered_unless_held, std::chrono::seconds(10)))
          << "a call that need not wait waited for the text; ran: " << ::testing::PrintToString(ran_so_far());
      EXPECT_EQ(ran_so_far(), expected_runs);
      EXPECT_EQ(waiting.count, 0);
      EXPECT_EQ(registry.deliver(id, "the text"), UploadParts::Arrival::Kept);
      expected_runs.push_back(std::string(c.command) + " " + c.others);
    }
    ASSERT_TRUE(test.loop.run_until([&] {
      return waiting.count == 1 &&
             std::all_of(answers.begin(), answers.end(), [](const Answer& a) { return a.count == 1; });
    }));
    expected_runs.insert(expected_runs.end(), held.begin(), held.end());
    EXPECT_EQ(ran_so_far(), expected_runs);
    EXPECT_EQ(waiting.tag, c.comes ? "v" : "e");
    if (!c.comes) {
      EXPECT_EQ(waiting.body, kArgumentsLostMessage);
    }
    EXPECT_EQ(registry.held_bytes(), 0u);
  }
}

// A reload drops the gone page's calls still waiting for their text and those held behind them,
// so that the new page's calls do not wait for a text that will not come; the journal's wait on
// and run once their text is here, keeping the gone page's unsaved work.
TEST(CommandCalls, AReloadDropsTheGonePagesCallsWaitingForTheirTextAndThoseHeldBehindThem) {
  UploadParts registry({1 << 20, std::chrono::seconds(60), std::chrono::hours(1)});
  std::vector<Answer> answers(5);
  std::mutex mutex;
  std::vector<std::string> ran;
  TestHost test([&](std::string_view name, app::CommandArguments args, std::stop_token, const app::AnswerSoFar&) {
    if (args.posted != nullptr) static_cast<void>(files::join_parts(*args.posted));
    std::lock_guard lock(mutex);
    ran.push_back(std::string(name) + " " + std::string(args.json));
    return app::CommandReply{app::CommandReply::Kind::Value, "null"};
  });
  const ClosedFirst closing{registry};
  Host host = test.host;
  const std::string save_id(32, 'd');
  const std::string journal_id(32, 'e');
  route_call(host, "save_text_file",
             std::make_unique<PostedStringArguments>(R"({"path":"/w/a.txt","expected":""})", "content",
                                                     registry.expect({save_id})),
             reply_into(answers[0]));
  route_call(host, "write_file", std::make_unique<TextArguments>(R"({"path":"/w/a.txt","content":"old"})"),
             reply_into(answers[1]));
  route_call(host, "recovery_save",
             std::make_unique<PostedStringArguments>(R"({"key":"k"})", "content", registry.expect({journal_id})),
             reply_into(answers[2]));
  route_call(host, "recovery_discard", std::make_unique<TextArguments>(R"({"key":"k"})"), reply_into(answers[3]));
  page_gone(host);
  route_call(host, "file_identity", std::make_unique<TextArguments>(R"({"path":"/w/a.txt"})"), reply_into(answers[4]));
  ASSERT_TRUE(test.loop.run_until([&] { return answers[4].count == 1; }, std::chrono::seconds(10)))
      << "the new page's call waited for the gone page's";
  EXPECT_EQ(registry.deliver(save_id, "never saved"), UploadParts::Arrival::Dropped);
  EXPECT_EQ(registry.deliver(journal_id, "kept"), UploadParts::Arrival::Kept);
  ASSERT_TRUE(test.loop.run_until([&] { return answers[3].count == 1; }));
  for (int i : {0, 1}) {
    EXPECT_EQ(answers[i].tag, "e");
    EXPECT_EQ(answers[i].body, "the call was dropped");
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(ran, (std::vector<std::string>{R"(file_identity {"path":"/w/a.txt"})", R"(recovery_save {"key":"k"})",
                                           R"(recovery_discard {"key":"k"})"}));
}

// When the window goes, what its page asked for is still done, in order: the calls waiting for
// their text, and those held behind them, join the queue; one whose text then fails to come fails
// there, and the write behind it runs.
TEST(CommandCalls, CallsStillWaitingWhenTheWindowGoesJoinTheQueueInOrder) {
  std::mutex mutex;
  std::vector<std::string> ran;
  UploadParts registry({1 << 20, std::chrono::seconds(60), std::chrono::hours(1)});
  // Outliving the loop, where the replies end unanswered.
  Answer save;
  Answer write;
  TestLoop loop;
  const CommandHandler handler = [&](std::string_view name, app::CommandArguments args, std::stop_token,
                                     const app::AnswerSoFar&) {
    bool text = true;
    if (args.posted != nullptr) text = files::join_parts(*args.posted).ok();
    std::lock_guard lock(mutex);
    ran.push_back(std::string(name) + (text ? "" : " without its text"));
    return app::CommandReply{app::CommandReply::Kind::Value, "null"};
  };
  FakeShell shell;
  {
    CommandQueue queue;
    {
      Host host{&queue, &handler, &loop, &shell};
      route_call(host, "save_text_file",
                 std::make_unique<PostedStringArguments>(R"({"path":"/w/a.txt","expected":""})", "content",
                                                         registry.expect({std::string(32, 'f')})),
                 reply_into(save));
      route_call(host, "write_file", std::make_unique<TextArguments>(R"({"path":"/w/a.txt","content":"x"})"),
                 reply_into(write));
    }
    // The host closes: the text gets no more of its parts.
    registry.close();
    queue.finish();
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"save_text_file without its text", "write_file"}));
}

}  // namespace
}  // namespace vellix::core
