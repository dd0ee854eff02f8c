// The command bridge between page and WebKitGTK: the bridge script injected into the page, the
// script message handler that hands calls to the core, the reply sink, and the navigation rules.
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <simdjson.h>

#include "core/bridge_script.h"
#include "core/host_calls.h"
#include "core/plain_text.h"
#include "core/reply_pickup.h"
#include "core/upload_parts.h"
#include "platform/linux/heartbeat.h"
#include "platform/linux/main_window.h"

namespace vellix::shell {

namespace {

// The per-launch key of the top frame's bridge.
const std::string& bridge_key() {
  static const std::string key = core::random_token();
  return key;
}

bool is_top_frame_call(JSCValue* message) {
  if (!jsc_value_is_array(message)) return false;
  JSCValue* first = jsc_value_object_get_property_at_index(message, 0);
  bool matches = false;
  if (jsc_value_is_string(first)) {
    char* text = jsc_value_to_string(first);
    matches = core::is_bridge_key(text, bridge_key());
    g_free(text);
  }
  g_object_unref(first);
  return matches;
}

// WebKitGTK does not tell the handler which frame posted a message, and every same-origin frame
// sees the handler, so the key in each call is what marks the top frame's bridge.

bool has_app_origin(const char* uri) {
  if (uri == nullptr) return false;
  const std::string_view text(uri);
  return text.substr(0, kOrigin.size()) == kOrigin && (text.size() == kOrigin.size() || text[kOrigin.size()] == '/');
}

bool is_external_link(const char* uri) {
  if (uri == nullptr) return false;
  for (const char* prefix : {"http:", "https:", "mailto:", "tel:"}) {
    if (g_ascii_strncasecmp(uri, prefix, strlen(prefix)) == 0) return true;
  }
  return false;
}

// The string at `index` of a call, if it is one.
std::optional<std::string> string_at(JSCValue* message, unsigned index) {
  JSCValue* value = jsc_value_object_get_property_at_index(message, index);
  std::optional<std::string> text;
  if (jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars;
    g_free(chars);
  }
  g_object_unref(value);
  return text;
}

// Large arguments are posted to the scheme first and the call names them by the token the host
// answered, as [key, name, null, token]; or one long string's parts are posted under ids the page
// chose, as [key, name, others, ids, itsKey], where `others` is the JSON of the rest and `ids` names
// the parts in order, comma-separated. The call may come before its parts: it waits for them
// outside the command queue (host_calls.h).
std::unique_ptr<core::CallArguments> uploaded_arguments(JSCValue* message, JSCValue* args_value) {
  const std::optional<std::string> token = string_at(message, 3);
  if (!token) return nullptr;
  if (jsc_value_is_null(args_value)) {
    std::optional<std::string> bytes = core::take_upload(*token);
    if (!bytes) return nullptr;
    return std::make_unique<core::TextArguments>(std::move(*bytes));
  }
  const std::optional<std::string> key = string_at(message, 4);
  if (!key || !jsc_value_is_string(args_value)) return nullptr;
  char* others = jsc_value_to_string(args_value);
  std::string others_text = others;
  g_free(others);
  if (!core::is_object_text(others_text)) return nullptr;
  std::vector<std::string> ids;
  for (std::string_view rest = *token;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view id = rest.substr(0, comma);
    if (!core::is_part_id(id)) return nullptr;
    ids.emplace_back(id);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return std::make_unique<core::PostedStringArguments>(std::move(others_text), *key,
                                                       core::upload_parts().expect(std::move(ids)));
}

// The arguments as the page sent them, in JavaScriptCore's own copy of the bytes.
class BytesArguments final : public core::CallArguments {
 public:
  explicit BytesArguments(GBytes* bytes) : bytes_(bytes) {}
  ~BytesArguments() override { g_bytes_unref(bytes_); }
  BytesArguments(const BytesArguments&) = delete;
  BytesArguments& operator=(const BytesArguments&) = delete;
  std::string_view json() const override {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes_, &size));
    return {data != nullptr ? data : "", size};
  }

 private:
  GBytes* bytes_;
};

// A large answer is handed to the page's bridge as string arguments of function calls: each part
// crosses to the web process in one message, instead of being read back by a fetch in small
// chunks. Parts are sent one per turn of the main loop, so that no single turn converts the whole
// text for the web process.
constexpr char kHandOverBody[] =
    "return typeof __VELLIX_HAND_OVER__ === 'function' && __VELLIX_HAND_OVER__(id, kind, index, last, part, open, "
    "lines) === true;";
constexpr std::size_t kHandOverPartBytes = 1024 * 1024;

// One large answer on its way by hand-over. A value may start on its way in pieces while its
// command still runs; the answer is complete once the whole text, or another answer, is known.
struct HandOver {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  WebKitWebView* web_view = nullptr;
  std::string id;
  std::string kind;
  // A tree value whose parts are read as they come: each part says how many nodes are open at
  // its end, or -1 when it ends at no such place and waits for the next.
  bool tree = false;
  const char* content_type = nullptr;
  std::string body;  // the whole text, once complete
  bool complete = false;
  // An answer other than the text handed over (an error found after pieces were sent): given
  // instead, and the page drops the parts it has for the call.
  std::optional<std::pair<std::string, std::string>> instead;
  std::string instead_code;  // the error code beside an error given instead
  std::size_t sent = 0;      // bytes of the text sent so far
  int index = 0;
  int in_flight = 0;
  bool scheduled = false;
  bool failed = false;
};

void return_array(WebKitScriptMessageReply* reply, JSCContext* context, std::initializer_list<JSCValue*> items) {
  GPtrArray* array = g_ptr_array_new();
  for (JSCValue* item : items) g_ptr_array_add(array, item);
  JSCValue* answer = jsc_value_new_array_from_garray(context, array);
  g_ptr_array_unref(array);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  for (JSCValue* item : items) g_object_unref(item);
}

// The answer [tag, body] as JavaScript values, or [tag, body, code] for an error with a code.
void return_answer(WebKitScriptMessageReply* reply, JSCContext* context, std::string_view tag, std::string_view body,
                   std::string_view code = {}) {
  // JavaScriptCore copies the bytes into its own string; no copy of ours is needed.
  GBytes* bytes = g_bytes_new_static(body.data(), body.size());
  JSCValue* tag_value = jsc_value_new_string(context, std::string(tag).c_str());
  JSCValue* body_value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  if (code.empty()) return return_array(reply, context, {tag_value, body_value});
  return_array(reply, context, {tag_value, body_value, jsc_value_new_string(context, std::string(code).c_str())});
}

// Once the answer is complete and no part is on its way: the page took the whole answer, and the
// call is answered by its id; or it did not (a page loaded since, or a fault), and the answer is
// held for pickup, so that the call is still answered once, as before; or the answer is another
// one, given as it is.
void finish_hand_over(HandOver* handover) {
  if (handover->in_flight > 0 || handover->scheduled || !handover->complete) return;
  if (!handover->failed && !handover->instead && handover->sent < handover->body.size()) return;
  std::unique_ptr<HandOver> done(handover);
  JSCContext* context = done->context;
  if (done->instead) {
    return_answer(done->reply, context, done->instead->first, done->instead->second, done->instead_code);
  } else if (!done->failed) {
    return_array(done->reply, context,
                 {jsc_value_new_string(context, "h"), jsc_value_new_string(context, done->id.c_str())});
  } else {
    const std::string token = core::hold_reply(std::move(done->body), done->content_type);
    return_array(done->reply, context,
                 {jsc_value_new_string(context, "f"), jsc_value_new_string(context, token.c_str()),
                  jsc_value_new_string(context, done->kind.c_str())});
  }
  webkit_script_message_reply_unref(done->reply);
  g_object_unref(done->context);
  g_object_unref(done->web_view);
}

void part_handed_over(GObject* source, GAsyncResult* result, gpointer data) {
  auto* handover = static_cast<HandOver*>(data);
  GError* error = nullptr;
  JSCValue* taken = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (taken == nullptr || !jsc_value_is_boolean(taken) || !jsc_value_to_boolean(taken)) handover->failed = true;
  if (taken != nullptr) g_object_unref(taken);
  g_clear_error(&error);
  handover->in_flight -= 1;
  finish_hand_over(handover);
}

// Hands `part` to the page as the next part of the answer, the last one when `last`. Text that is
// not UTF-8 goes by pickup, which the page decodes as it always did. (simdjson's check is many
// times quicker than GLib's, which was a third of this turn's time.)
void hand_over_part(HandOver* handover, std::string_view part, bool last, int open) {
  if (!simdjson::validate_utf8(part.data(), part.size())) {
    handover->failed = true;
    return;
  }
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "id", "s", handover->id.c_str());
  g_variant_dict_insert(&dict, "kind", "s", handover->tree ? "t" : handover->kind.c_str());
  g_variant_dict_insert(&dict, "index", "i", handover->index);
  g_variant_dict_insert(&dict, "last", "i", last ? 1 : 0);
  g_variant_dict_insert(&dict, "open", "i", open);
  // A text's part that is plain (tabs, line feeds, printable ASCII) says how many line feeds it
  // has; -1 for any other part.
  const std::optional<std::size_t> plain =
      handover->kind == "s" && !handover->tree ? core::plain_line_feeds(part) : std::nullopt;
  g_variant_dict_insert(&dict, "lines", "i", plain ? static_cast<int>(*plain) : -1);
  // Checked above: the part is taken as trusted rather than checked a second time.
  GBytes* bytes = g_bytes_new_take(g_strndup(part.data(), part.size()), part.size() + 1);
  g_variant_dict_insert_value(&dict, "part", g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE));
  g_bytes_unref(bytes);
  handover->sent += part.size();
  handover->index += 1;
  handover->in_flight += 1;
  // Held here and let go after the call: WebKit does not take over a floating argument, which
  // left every part (a whole answer per large read) behind.
  GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&dict));
  webkit_web_view_call_async_javascript_function(handover->web_view, kHandOverBody, -1, arguments, nullptr, nullptr,
                                                 nullptr, part_handed_over, handover);
  g_variant_unref(arguments);
}

gboolean send_part(gpointer data) {
  auto* handover = static_cast<HandOver*>(data);
  handover->scheduled = false;
  if (handover->failed) {
    finish_hand_over(handover);
    return G_SOURCE_REMOVE;
  }
  const std::string& body = handover->body;
  const std::size_t limit = std::min(body.size(), handover->sent + kHandOverPartBytes);
  // A part ends on a character's first byte, never inside one. (Without one, the part is not
  // UTF-8 and fails the check.)
  std::size_t end = limit;
  while (end < body.size() && end > handover->sent && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) --end;
  if (end == handover->sent) end = limit;
  const bool last = end == body.size();
  // The rest of a tree after its parts that went ahead is read at its end, where all is closed.
  hand_over_part(handover, std::string_view(body).substr(handover->sent, end - handover->sent), last,
                 handover->tree && !last ? -1 : 0);
  if (!handover->failed && handover->sent < body.size()) {
    handover->scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, send_part, handover, nullptr);
  } else {
    finish_hand_over(handover);
  }
  return G_SOURCE_REMOVE;
}

// Answers go back through WebKit's reply object, as JavaScript values made in the page's context.
class WebKitReplySink final : public core::ReplySink {
 public:
  WebKitReplySink(WebKitScriptMessageReply* reply, JSCContext* context, WebKitWebView* web_view, std::string id)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        web_view_(web_view != nullptr ? WEBKIT_WEB_VIEW(g_object_ref(web_view)) : nullptr),
        id_(std::move(id)) {}
  ~WebKitReplySink() override {
    // (A reply always answers before it goes, which completes a hand-over begun.)
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
    if (web_view_ != nullptr) g_object_unref(web_view_);
  }
  WebKitReplySink(const WebKitReplySink&) = delete;
  WebKitReplySink& operator=(const WebKitReplySink&) = delete;

  void answer(std::string_view tag, std::string_view body) override { answer_with_code(tag, body, {}); }

  void answer_error(std::string_view message, std::string_view code) override { answer_with_code("e", message, code); }

  void answer_with_code(std::string_view tag, std::string_view body, std::string_view code) {
    if (started_ != nullptr) {
      // Parts of a value went ahead, and then the answer was another one: it follows them.
      HandOver* handover = std::exchange(started_, nullptr);
      handover->instead.emplace(std::string(tag), std::string(body));
      handover->instead_code = std::string(code);
      handover->complete = true;
      return finish_hand_over(handover);
    }
    return_answer(reply_, context_, tag, body, code);
  }

  void answer_by_pickup(std::string_view token, std::string_view kind) override {
    return_array(reply_, context_,
                 {jsc_value_new_string(context_, "f"), jsc_value_new_string(context_, std::string(token).c_str()),
                  jsc_value_new_string(context_, std::string(kind).c_str())});
  }

  void answer_large(std::string_view kind, std::string body, const char* content_type) override {
    HandOver* handover = std::exchange(started_, nullptr);
    if (handover != nullptr) {
      // The rest of a value whose first parts went ahead. A text, or a value that does not begin
      // with what went ahead, cannot join them: it is held for pickup.
      handover->body = std::move(body);
      handover->content_type = content_type;
      handover->complete = true;
      if (kind != handover->kind || handover->body.size() < handover->sent) {
        handover->kind = std::string(kind);
        handover->failed = true;
      }
      if (!handover->scheduled) send_part(handover);
      return;
    }
    // A NUL byte would end a part's string on the way; such a text goes by pickup as before.
    if (!can_hand_over() || (kind == "s" && body.find('\0') != std::string::npos)) {
      return ReplySink::answer_large(kind, std::move(body), content_type);
    }
    handover = start(kind);
    handover->body = std::move(body);
    handover->content_type = content_type;
    handover->complete = true;
    send_part(handover);
  }

  void tree_part(std::string_view piece, std::size_t open) override {
    if (started_ == nullptr) {
      if (!can_hand_over()) return;
      started_ = start("v");
      started_->tree = true;
    }
    if (!started_->failed) hand_over_part(started_, piece, /*last=*/false, static_cast<int>(open));
  }

 private:
  bool can_hand_over() const { return !id_.empty() && web_view_ != nullptr; }

  HandOver* start(std::string_view kind) {
    auto* handover = new HandOver{};
    handover->reply = webkit_script_message_reply_ref(reply_);
    handover->context = JSC_CONTEXT(g_object_ref(context_));
    handover->web_view = WEBKIT_WEB_VIEW(g_object_ref(web_view_));
    handover->id = id_;
    handover->kind = std::string(kind);
    return handover;
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  WebKitWebView* web_view_;
  std::string id_;
  HandOver* started_ = nullptr;  // a value's hand-over begun before its answer
};

// Answers of the command thread reach the window's thread by an idle source, never by
// g_main_context_invoke: that may run the function right away when the window's thread is
// between two turns of its loop.
class GlibMainThread final : public core::MainThread {
 public:
  void post(std::function<void()> work) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
};

// One for the process: a command still running when its window goes answers through it.
GlibMainThread main_thread;

// What the core needs of one window, kept as long as its web view.
struct BridgeState {
  explicit BridgeState(MainWindow& window) : window(window), shell(make_shell_services(window)) {
    host.commands = window.context().commands;
    host.on_command = &window.context().on_command;
    host.main = &main_thread;
    host.shell = shell.get();
  }
  MainWindow& window;
  std::unique_ptr<core::ShellServices> shell;
  core::Host host;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& bridge = *static_cast<BridgeState*>(data);
  MainWindow& window = bridge.window;
  // The call's id (element 4 of an ordinary call) names it for a large answer handed over directly.
  auto pending = std::make_unique<PendingReply>(std::make_unique<WebKitReplySink>(
      reply, jsc_value_get_context(message), window.web_view(),
      jsc_value_is_array(message) && !string_at(message, 3) ? string_at(message, 4).value_or("") : std::string()));
  // Only the application page's own bridge may call the host: not another address, and not a
  // frame inside the page, which sees the same handler but not the key.
  if (window.web_view() == nullptr || !has_app_origin(webkit_web_view_get_uri(window.web_view())) ||
      !is_top_frame_call(message)) {
    pending->error("calls are accepted only from the application page");
    return TRUE;
  }
  JSCValue* name_value = jsc_value_object_get_property_at_index(message, 1);
  JSCValue* args_value = jsc_value_object_get_property_at_index(message, 2);
  // The name is taken with its length: as a C string, "list_dir\0junk" would read as "list_dir".
  GBytes* name_bytes = jsc_value_to_string_as_bytes(name_value);
  gsize name_size = 0;
  const char* name_data = static_cast<const char*>(g_bytes_get_data(name_bytes, &name_size));
  std::string name(name_data != nullptr ? name_data : "", name_data != nullptr ? name_size : 0);
  g_bytes_unref(name_bytes);
  g_object_unref(name_value);
  std::unique_ptr<core::CallArguments> args;
  const bool posted = jsc_value_is_array(message) && string_at(message, 3).has_value();
  if (posted) {
    args = uploaded_arguments(message, args_value);
  } else if (jsc_value_is_string(args_value)) {
    args = std::make_unique<BytesArguments>(jsc_value_to_string_as_bytes(args_value));
  } else if (!jsc_value_is_null(args_value)) {
    // No arguments object (an older caller): the command gets an empty one. A null stands for
    // posted arguments, and without their token they did not arrive.
    args = std::make_unique<core::TextArguments>(std::string("{}"));
  }
  g_object_unref(args_value);
  if (!args) {
    pending->error("the call's arguments did not reach the host");
    return TRUE;
  }

  if (name == kHeartbeatCall && heartbeat_running()) {
    pending->value(take_heartbeat_json());
  } else {
    core::route_call(bridge.host, std::move(name), std::move(args), std::move(pending));
  }
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& window = *static_cast<MainWindow*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The page never gets a second window; web links that ask for one go to the system's handler.
    if (window.context().intercept_links && is_external_link(uri)) open_url_externally(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (has_app_origin(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    // Never navigate the window away from the application's own origin.
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto& window = *static_cast<MainWindow*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (window.context().intercept_links && is_external_link(uri)) open_url_externally(uri);
  return nullptr;
}

}  // namespace

void install_bridge(MainWindow& window) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(window.web_view());
  const std::string source = core::bridge_script(bridge_key());
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  auto* bridge = new BridgeState(window);
  // The state goes with the web view, after which no message arrives.
  g_object_set_data_full(G_OBJECT(window.web_view()), "vellix-bridge", bridge,
                         [](gpointer data) { delete static_cast<BridgeState*>(data); });
  g_signal_connect(manager, "script-message-with-reply-received::vellix", G_CALLBACK(on_message), bridge);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, std::string(core::kBridgeHandlerName).c_str(), nullptr);
  g_signal_connect(window.web_view(), "decide-policy", G_CALLBACK(on_decide_policy), &window);
  g_signal_connect(window.web_view(), "create", G_CALLBACK(on_create), &window);
  // Calls of a page that has gone (replaced by a new one, or its process ended) are not run: the
  // new page's calls do not wait behind them.
  g_signal_connect(window.web_view(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_COMMITTED) core::page_gone(static_cast<BridgeState*>(data)->host);
                   }),
                   bridge);
  g_signal_connect(window.web_view(), "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                     core::page_gone(static_cast<BridgeState*>(data)->host);
                   }),
                   bridge);
}

}  // namespace vellix::shell
