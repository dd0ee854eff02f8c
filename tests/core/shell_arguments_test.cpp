// Arguments of the shell services that a well-behaved page never sends: text after the object,
// past a NUL byte, and nesting beyond the bound the command arguments have.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "core/shell_services.h"
#include "settings/scratch_env.h"

namespace vellix::core {
namespace {

// What a test sees of a service's reply. The tags met here are "v" for a value and "e" for an
// error; Sink adds "f" for a reply left to be picked up, whose body is then the kind. Both strings
// stay empty when no reply came.
struct Answer {
  std::string tag;
  std::string body;
};

// Writes the reply into an Answer owned by the test, because the sink itself is given away with
// the PendingReply and cannot be asked afterwards. The Answer must therefore outlive the reply. A
// second reply would overwrite the first.
class Sink final : public ReplySink {
 public:
  explicit Sink(Answer& into) : into_(into) {}
  void answer(std::string_view tag, std::string_view body) override { into_ = {std::string(tag), std::string(body)}; }
  void answer_by_pickup(std::string_view, std::string_view kind) override { into_ = {"f", std::string(kind)}; }

 private:
  Answer& into_;
};

// Records the leaf calls it receives, one line each.
class RecordingShell final : public ShellServices {
 public:
  // In order of arrival. The tests compare the whole list, so an extra or repeated call fails as
  // surely as a missing one. The getters below record nothing: a query such as is_visible leaves
  // the list empty.
  std::vector<std::string> calls;

  bool dialogs_enabled() const override { return true; }
  bool opener_enabled() const override { return true; }
  const app::Identity& identity() const override { return identity_; }
  // The three dialogs own their reply and answer it before returning, so no test has to wait for a
  // user.
  void open_dialog(bool, const std::string& title, std::unique_ptr<PendingReply> reply) override {
    calls.push_back("open_dialog " + title);
    reply->value("null");
  }
  void save_dialog(const std::string& title, const std::string&, std::unique_ptr<PendingReply> reply) override {
    calls.push_back("save_dialog " + title);
    reply->value("null");
  }
  void message_dialog(const std::string& title, const std::string&, std::unique_ptr<PendingReply> reply) override {
    calls.push_back("message_dialog " + title);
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
  bool has_window() const override { return true; }
  WindowSize inner_size() const override { return {800, 600}; }
  WindowSize outer_size() const override { return {800, 600}; }
  std::string title() const override { return "T"; }
  bool is_visible() const override { return false; }

 private:
  app::Identity identity_{"Name", "1.2.3", "com.example.id", "", "", "", ""};
};

// The length is given because a plain literal would end at the NUL: 15 bytes of valid JSON, the
// NUL and 4 bytes of junk make 20. A reader that stopped at the NUL would accept it.
const std::string kJunkAfterNul("{\"path\":\"/tmp\"}\0junk", 20);

// An object holding `levels` nested arrays under "x", besides a usable "path": 1 + levels deep.
std::string nested(std::size_t levels) {
  // The keys of several services stand side by side, so that one text suits them all and the depth
  // alone decides. With 1023 levels the text is 1024 deep and is taken; with 1024 it is 1025 deep
  // and is refused.
  return R"({"path":"/tmp","url":"https://a","text":"t","enabled":true,"unsaved":true,"x":)" +
         std::string(levels, '[') + std::string(levels, ']') + "}";
}

// The two reasons as they follow "object: " in a refusal. The cases below compare them word for
// word, so a change in the reader's wording shows here.
constexpr const char* kStructure =
    "The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc.";
constexpr const char* kTooDeep = "The JSON document was too deep (too many nested objects and arrays)";

// A refusal has to come before the shell is touched: half-read arguments must not reveal a path or
// change the clipboard. The cases also fix the opposite side, arguments that are just shallow
// enough and services that never look at theirs.
TEST(ShellArguments, TextThatDoesNotReadIsRefusedBeforeTheLeafCall) {
  struct Case {
    const char* service;
    std::string args;
    const char* tag;
    std::string body;  // for "e", the reason after the service's name
    // The calls the shell must have recorded; an empty list means that it was not reached, or was
    // only queried.
    std::vector<std::string> leaf;
  };
  // Lengths given with a literal count the NUL as well: the unsaved-work text is 16 bytes of JSON
  // and one NUL, 17 in all, so even a lone NUL at the end is refused.
  const std::vector<Case> cases = {
      {"shell.opener.reveal", kJunkAfterNul, "e", kStructure, {}},
      {"shell.watch.add", kJunkAfterNul, "e", kStructure, {}},
      {"shell.watch.remove", kJunkAfterNul, "e", kStructure, {}},
      {"shell.clipboard.write_text", std::string("{\"text\":\"a\"}\0b", 14), "e", kStructure, {}},
      {"shell.window.set_unsaved_work", std::string("{\"unsaved\":true}\0", 17), "e", kStructure, {}},
      {"shell.dialog.save", R"({"title":"T"} {"title":"U"})", "e", kStructure, {}},
      {"shell.opener.reveal", nested(70000), "e", kTooDeep, {}},
      {"shell.opener.open_url", nested(1024), "e", kTooDeep, {}},
      // The deepest the command arguments take is taken here too.
      {"shell.opener.reveal", nested(1023), "v", "null", {"reveal /tmp"}},
      {"shell.window.set_close_guard", nested(1023), "v", "null", {"guard on"}},
      // A service without arguments has nothing to read, as a command without arguments.
      {"shell.window.is_visible", kJunkAfterNul, "v", "false", {}},
      {"shell.window.close", nested(70000), "v", "null", {"close"}},
      // Valid JSON that is not an object has no keys.
      {"shell.opener.reveal", "[]", "e", "only an absolute path can be revealed", {}},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters, since the deepest text is over 140,000 bytes long.
    SCOPED_TRACE(std::string(c.service) + " " + c.args.substr(0, 40));
    RecordingShell shell;
    Answer answer;
    // The reply is handed over for good, and the answer is read right after the call, so these
    // services have to answer before they return.
    run_shell_service(shell, c.service, c.args, std::make_unique<PendingReply>(std::make_unique<Sink>(answer)));
    EXPECT_EQ(answer.tag, c.tag);
    // The body tells the two kinds of error apart, as the tag is "e" for both. Unreadable
    // arguments get the prefix naming the service; the message about an absolute path comes from
    // the service and is compared as it stands.
    const bool refused = c.body == kStructure || c.body == kTooDeep;
    EXPECT_EQ(answer.body, refused ? "the arguments for shell service `" + std::string(c.service) +
                                         "` are not a readable JSON object: " + c.body
                                   : c.body);
    EXPECT_EQ(shell.calls, c.leaf);
  }
}

// The same text is refused for the same reason by a command and by a service.
TEST(ShellArguments, RefusedForTheReasonACommandGives) {
  test::ScratchEnv env;
  // One text for each of the two reasons, bad structure and too much depth.
  for (const std::string& args : {kJunkAfterNul, nested(70000)}) {
    const app::CommandReply command = app::dispatch_command(app::AppHandle{"com.example.id"}, "file_identity", args);
    ASSERT_EQ(command.kind, app::CommandReply::Kind::Error);
    // Whatever precedes "object: " may differ between a command and a service, so the comparison
    // starts there. Should the marker be missing, substr throws and the test fails instead of
    // comparing nothing.
    const std::string reason = command.payload.substr(command.payload.find("object: "));

    RecordingShell shell;
    Answer answer;
    run_shell_service(shell, "shell.opener.reveal", args,
                      std::make_unique<PendingReply>(std::make_unique<Sink>(answer)));
    EXPECT_EQ(answer.tag, "e");
    EXPECT_EQ(answer.body.substr(answer.body.find("object: ")), reason);
  }
}

}  // namespace
}  // namespace vellix::core
