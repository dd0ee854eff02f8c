// The command bridge between page and host: the bridge object injected into the page, the
// message handler that runs commands and shell services, and the navigation rules.
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/command_queue.h"
#include "app/command_table.h"
#include "shell/heartbeat.h"
#include "shell/main_window.h"
#include "shell/reply_pickup.h"

namespace vellix::shell {

namespace {

// The per-launch key of the top frame's bridge.
const std::string& bridge_key() {
  static const std::string key = random_token();
  return key;
}

bool is_top_frame_call(JSCValue* message) {
  if (!jsc_value_is_array(message)) return false;
  JSCValue* first = jsc_value_object_get_property_at_index(message, 0);
  bool matches = false;
  if (jsc_value_is_string(first)) {
    char* text = jsc_value_to_string(first);
    const std::string& key = bridge_key();
    // Compared in full whatever the first difference, so timing tells nothing about the key.
    if (std::strlen(text) == key.size()) {
      unsigned char diff = 0;
      for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(text[i] ^ key[i]);
      matches = diff == 0;
    }
    g_free(text);
  }
  g_object_unref(first);
  return matches;
}

constexpr char kHandlerName[] = "vellix";

// Runs before any page script, in the top frame only. Calls travel as [key, name, argumentsJson],
// or [key, name, null, token] for arguments posted to the scheme beforehand, or
// [key, name, otherArgumentsJson, token, argumentName] for one long string posted as its text, where
// the key is this launch's secret: WebKitGTK does not tell the handler which frame posted a
// message, and every same-origin frame sees the handler, so the key is what marks the top frame's
// bridge. It lives only in this closure, and the channel's method and Reflect.apply are taken
// before page code can replace them to watch the key go by. Answers come back as
// [tag, body]: "v" with JSON text, "s" with a string result as it is, "e" with the error text, or
// "f" with a token under which a large answer is fetched from the app's own scheme.
constexpr char kBridgeScript[] = R"JS((() => {
  const key = "@KEY@";
  const channel = window.webkit.messageHandlers.vellix;
  const post = channel.postMessage;
  const apply = Reflect.apply;
  const listeners = new Map();
  // Arguments of this many bytes (UTF-8) or more take the upload path.
  const UPLOAD_MIN_BYTES = 256 * 1024;
  const decode = (answer) => {
    if (!Array.isArray(answer) || typeof answer[1] !== "string") throw "malformed answer from the host";
    const [tag, body, kind] = answer;
    if (tag === "v") return JSON.parse(body);
    if (tag === "s") return body;
    if (tag === "f") {
      // A large answer, fetched once from the app's own origin.
      return fetch("/__vellix_reply/" + body).then(
        (response) => {
          if (!response.ok) throw "the host's answer could not be fetched";
          return kind === "v" ? response.json() : response.text();
        },
        () => { throw "the host's answer could not be fetched"; });
    }
    throw body;
  };
  // The key of a string argument long enough to reach the bound alone, posted as it is: fetch
  // encodes it once, where its JSON and then that JSON's UTF-8 would be two more copies of a
  // document. One that is not well formed (a lone surrogate) goes as JSON, which the host refuses.
  const postedKey = (args) => {
    if (args === null || typeof args !== "object" || Array.isArray(args)) return null;
    let found = null;
    let longest = UPLOAD_MIN_BYTES - 1;
    for (const name of Object.keys(args)) {
      const value = args[name];
      if (typeof value === "string" && value.length > longest) [found, longest] = [name, value.length];
    }
    return found !== null && args[found].isWellFormed() ? found : null;
  };
  const upload = (body, type) =>
    fetch("/__vellix_upload", { method: "POST", body, headers: { "Content-Type": type } }).then(
      (response) => {
        if (!response.ok) throw "arguments cannot be sent to the host";
        return response.text();
      },
      () => { throw "arguments cannot be sent to the host"; },
    );
  const invoke = (command, args) => {
    const failed = (error) => { throw String(error && error.message || error); };
    let text;
    try {
      const posted = postedKey(args);
      if (posted !== null) {
        const body = args[posted];
        const others = JSON.stringify(Object.fromEntries(Object.entries(args).filter(([name]) => name !== posted)));
        return upload(body, "text/plain; charset=utf-8").then(
          (token) => apply(post, channel, [[key, String(command), others, token, posted]]).then(decode, failed));
      }
      text = JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (error) {
      return Promise.reject("arguments cannot be sent to the host: " + String(error && error.message || error));
    }
    if (typeof text !== "string") return Promise.reject("arguments cannot be sent to the host");
    // UTF-8 takes at most three bytes per UTF-16 unit: shorter texts are under the bound.
    const bytes = text.length * 3 < UPLOAD_MIN_BYTES ? null : new TextEncoder().encode(text);
    if (!bytes || bytes.length < UPLOAD_MIN_BYTES) return apply(post, channel, [[key, String(command), text]]).then(decode, failed);
    // Large arguments are posted to the app's own scheme, the fast path for bulk bytes, and the
    // call on the message channel names them by the token the host answered.
    return upload(bytes, "application/json").then(
      (token) => apply(post, channel, [[key, String(command), null, token]]).then(decode, failed));
  };
  // Paths handed to the editor at start arrive before the page listens: they wait for the
  // first listener instead of being dropped like menu events.
  const heldUntilListened = new Set(["native-open-paths"]);
  const held = new Map();
  const listen = (event, handler) => {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (payload) => handler(payload);
    listeners.get(name).add(entry);
    const waiting = held.get(name);
    if (waiting) {
      held.delete(name);
      setTimeout(() => {
        for (const payload of waiting) {
          try { entry(payload); } catch (error) { setTimeout(() => { throw error; }); }
        }
      });
    }
    return Promise.resolve(() => {
      const set = listeners.get(name);
      if (set) set.delete(entry);
    });
  };
  Object.defineProperty(window, "__VELLIX_DISPATCH__", {
    value: (event, payload) => {
      const set = listeners.get(event);
      if (!set || set.size === 0) {
        if (heldUntilListened.has(event)) {
          if (!held.has(event)) held.set(event, []);
          held.get(event).push(payload);
        }
        return;
      }
      for (const entry of Array.from(set)) {
        try { entry(payload); } catch (error) { setTimeout(() => { throw error; }); }
      }
    },
  });
  Object.defineProperty(window, "__VELLIX_HOST__", {
    value: Object.freeze({ invoke, listen }),
  });
})();)JS";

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

// Large arguments are posted to the scheme first and the call names them by the token: all of them
// as [key, name, null, token], or one long string as [key, name, others, token, itsKey] where
// `others` is the JSON of the rest.
std::optional<std::string> uploaded_arguments(JSCValue* message, GBytes* others) {
  const std::optional<std::string> token = string_at(message, 3);
  std::optional<std::string> bytes = token ? take_upload(*token) : std::nullopt;
  if (!bytes || others == nullptr) return bytes;
  const std::optional<std::string> key = string_at(message, 4);
  if (!key) return std::nullopt;
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(others, &size));
  return with_posted_string({data != nullptr ? data : "", size}, *key, *bytes);
}

// One command on its way through the command thread. Its reply lives on the window's thread: it is
// handed back there with the answer, never touched or released on the command thread.
struct QueuedCall {
  std::string name;
  GBytes* args = nullptr;  // the arguments as the page sent them, or
  std::string uploaded;    // those it posted beforehand
  PendingReply* reply = nullptr;

  ~QueuedCall() {
    if (args != nullptr) g_bytes_unref(args);
  }
  std::string_view args_json() const {
    if (args == nullptr) return uploaded;
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(args, &size));
    return {data != nullptr ? data : "", size};
  }
};

struct Answer {
  std::unique_ptr<PendingReply> reply;
  app::CommandReply result;
  std::string name;
};

gboolean deliver_answer(gpointer data) {
  std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
  PendingReply& reply = *answer->reply;
  switch (answer->result.kind) {
    case app::CommandReply::Kind::NotHandled:
      reply.error("command `" + answer->name + "` not found");
      break;
    case app::CommandReply::Kind::Value: reply.value(std::move(answer->result.payload)); break;
    case app::CommandReply::Kind::Text: reply.text(std::move(answer->result.payload)); break;
    case app::CommandReply::Kind::Error: reply.error(answer->result.payload); break;
  }
  return G_SOURCE_REMOVE;
}

void queue_command(MainWindow& window, std::shared_ptr<QueuedCall> call) {
  std::string lane(app::superseding_lane(call->name));
  const CommandHandler* handler = &window.context().on_command;
  window.context().commands->submit(
      [call = std::move(call), handler](std::stop_token stop) {
        app::CommandReply result = (*handler)(call->name, call->args_json(), std::move(stop));
        auto* answer = new Answer{std::unique_ptr<PendingReply>(call->reply), std::move(result), call->name};
        call->reply = nullptr;
        // An idle source, never g_main_context_invoke: that may run the function right here when
        // the window's thread is between two turns of its loop.
        g_idle_add_full(G_PRIORITY_DEFAULT, deliver_answer, answer, nullptr);
      },
      std::move(lane));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& window = *static_cast<MainWindow*>(data);
  auto pending = std::make_unique<PendingReply>(reply, jsc_value_get_context(message));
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
  auto call = std::make_shared<QueuedCall>();
  call->name.assign(name_data != nullptr ? name_data : "", name_data != nullptr ? name_size : 0);
  g_bytes_unref(name_bytes);
  g_object_unref(name_value);
  call->args = jsc_value_is_string(args_value) ? jsc_value_to_string_as_bytes(args_value) : nullptr;
  const bool posted = jsc_value_is_array(message) && string_at(message, 3).has_value();
  std::optional<std::string> uploaded;
  if (posted) {
    uploaded = uploaded_arguments(message, call->args);
    if (call->args != nullptr) g_bytes_unref(call->args);
    call->args = nullptr;
  }
  const bool arrived = posted ? uploaded.has_value() : call->args != nullptr || !jsc_value_is_null(args_value);
  g_object_unref(args_value);
  if (!arrived) {
    pending->error("the call's arguments did not reach the host");
    return TRUE;
  }
  call->uploaded = uploaded ? std::move(*uploaded) : std::string("{}");
  const std::string_view command = call->name;

  if (command == kHeartbeatCall && heartbeat_running()) {
    pending->value(take_heartbeat_json());
  } else if (command.substr(0, 6) == "shell.") {
    // Shell services answer on this thread at once, beside the queued commands: the page awaits
    // the commands whose effects a service depends on, and the unsaved-work flag and the close
    // guard must not wait behind a long search.
    if (app::is_granted_shell_service(command)) {
      run_shell_service(window, command, call->args_json(), std::move(pending));  // answers, possibly later
    } else {
      pending->error("shell service `" + std::string(command) + "` is not allowed for this page");
    }
  } else {
    call->reply = pending.release();
    queue_command(window, std::move(call));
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
  std::string source(kBridgeScript);
  source.replace(source.find("@KEY@"), 5, bridge_key());
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_signal_connect(manager, "script-message-with-reply-received::vellix", G_CALLBACK(on_message), &window);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
  g_signal_connect(window.web_view(), "decide-policy", G_CALLBACK(on_decide_policy), &window);
  g_signal_connect(window.web_view(), "create", G_CALLBACK(on_create), &window);
}

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::~PendingReply() {
  if (!answered_) error("the call was dropped");
  webkit_script_message_reply_unref(reply_);
  g_object_unref(context_);
}

void PendingReply::value(std::string json) {
  if (json.size() >= kReplyPickupMinBytes) return send_by_pickup("v", std::move(json), "application/json; charset=utf-8");
  send("v", json);
}

void PendingReply::text(std::string text) {
  if (text.size() >= kReplyPickupMinBytes) return send_by_pickup("s", std::move(text), "text/plain; charset=utf-8");
  send("s", text);
}

void PendingReply::send_by_pickup(const char* kind, std::string body, const char* content_type) {
  if (answered_) return;
  answered_ = true;
  const std::string token = hold_reply(std::move(body), content_type);
  JSCValue* items[] = {jsc_value_new_string(context_, "f"), jsc_value_new_string(context_, token.c_str()),
                       jsc_value_new_string(context_, kind)};
  GPtrArray* array = g_ptr_array_new();
  for (JSCValue* item : items) g_ptr_array_add(array, item);
  JSCValue* answer = jsc_value_new_array_from_garray(context_, array);
  g_ptr_array_unref(array);
  webkit_script_message_reply_return_value(reply_, answer);
  g_object_unref(answer);
  for (JSCValue* item : items) g_object_unref(item);
}
void PendingReply::error(std::string_view message) { send("e", message); }

void PendingReply::send(const char* tag, std::string_view body) {
  if (answered_) return;
  answered_ = true;
  // JavaScriptCore copies the bytes into its own string; no copy of ours is needed.
  GBytes* bytes = g_bytes_new_static(body.data(), body.size());
  JSCValue* tag_value = jsc_value_new_string(context_, tag);
  JSCValue* body_value = jsc_value_new_string_from_bytes(context_, bytes);
  g_bytes_unref(bytes);
  GPtrArray* items = g_ptr_array_new();
  g_ptr_array_add(items, tag_value);
  g_ptr_array_add(items, body_value);
  JSCValue* answer = jsc_value_new_array_from_garray(context_, items);
  g_ptr_array_unref(items);
  webkit_script_message_reply_return_value(reply_, answer);
  g_object_unref(answer);
  g_object_unref(tag_value);
  g_object_unref(body_value);
}

}  // namespace vellix::shell
