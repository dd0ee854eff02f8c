/*
 * Decodes the arguments of one shell call, checks them and passes them to the platform's
 * ShellServices, then answers the page. run_shell_service compares the name with one service after
 * another, and each match returns, so the order of the blocks matters only for the checks placed
 * between them. Dialogs take the reply over and answer later; the other services are answered
 * before the function returns. Services that yield no value answer with JSON null.
 */
#include "core/shell_services.h"

#include <nlohmann/json.hpp>

#include <string>

#include "core/json_text.h"

namespace vellix::core {

namespace {

using nlohmann::json;

// A missing key, a value of another type and arguments that are no object all give an empty
// string, so callers cannot tell these from an empty string the page sent.
std::string string_arg(const json& args, const char* key) {
  if (!args.is_object()) return {};
  const auto found = args.find(key);
  return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON true counts: the number 1 or the string "true" gives false, as does a missing key.
bool bool_arg(const json& args, const char* key) {
  if (!args.is_object()) return false;
  const auto found = args.find(key);
  return found != args.end() && found->is_boolean() && found->get<bool>();
}

std::string json_string(const std::string& text) { return to_json(text); }

// Both numbers are integers, so the text needs no escaping: 800 by 600 gives
// {"width":800,"height":600}.
std::string size_json(WindowSize size) {
  return "{\"width\":" + std::to_string(size.width) + ",\"height\":" + std::to_string(size.height) + "}";
}

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_openable_url(std::string_view url) {
  // The web schemes include their slashes, so "http:x" is refused, while mailto and tel need only
  // the colon.
  for (const char* prefix : {"http://", "https://", "mailto:", "tel:"}) {
    if (starts_with_ascii_nocase(url, prefix)) return true;
  }
  return false;
}

void run_shell_service(ShellServices& shell, std::string_view name, std::string_view args_json,
                       std::unique_ptr<PendingReply> reply) {
  // With exceptions off, malformed text gives a discarded value instead of throwing. That value is
  // not an object, so the check below is skipped and the argument helpers return their defaults.
  const json args = json::parse(args_json, nullptr, false);
  // A NUL character would cut a string short where it is handed on as a C string.
  if (args.is_object()) {
    // Only the object's direct members are looked at, which are also the only ones the argument
    // helpers read.
    for (const auto& [key, value] : args.items()) {
      if (name == "shell.clipboard.write_text" && key == "text") continue;  // data, not a name
      if (value.is_string() && value.get_ref<const std::string&>().find('\0') != std::string::npos) {
        return reply->error("invalid argument `" + key + "` for shell service `" + std::string(name) +
                            "`: a NUL character (U+0000) is not allowed in this string");
      }
    }
  }
  const auto flag = [&](bool value) { reply->value(value ? "true" : "false"); };

  if (name == "shell.dialog.open") {
    if (!shell.dialogs_enabled()) return reply->error("the dialog service is not available");
    const bool directory = bool_arg(args, "directory");
    std::string title = string_arg(args, "title");
    if (title.empty()) title = directory ? "Open Folder" : "Open File";
    // The reply now belongs to the dialog. If it is destroyed unanswered, its destructor still
    // answers the page with an error.
    return shell.open_dialog(directory, title, std::move(reply));
  }
  if (name == "shell.dialog.save") {
    if (!shell.dialogs_enabled()) return reply->error("the dialog service is not available");
    std::string title = string_arg(args, "title");
    if (title.empty()) title = "Save";
    return shell.save_dialog(title, string_arg(args, "defaultPath"), std::move(reply));
  }
  if (name == "shell.dialog.message") {
    if (!shell.dialogs_enabled()) return reply->error("the dialog service is not available");
    return shell.message_dialog(string_arg(args, "title"), string_arg(args, "message"), std::move(reply));
  }
  if (name == "shell.opener.open_url") {
    const std::string url = string_arg(args, "url");
    // Checked before the address, so with the opener off the page gets that error even for an
    // address that would be refused.
    if (!shell.opener_enabled()) return reply->error("the opener service is not available");
    if (!is_openable_url(url)) return reply->error("only http, https, mailto and tel addresses can be opened");
    shell.open_url(url);
    return reply->value("null");
  }
  if (name == "shell.opener.reveal") {
    if (!shell.opener_enabled()) return reply->error("the opener service is not available");
    const std::string path = string_arg(args, "path");
    // Only an absolute path names a file independently of the host's working folder, and it
    // starts with "/", so it can never pass for an option of the opener.
    if (!path.starts_with('/')) return reply->error("only an absolute path can be revealed");
    shell.reveal(path);
    return reply->value("null");
  }
  if (name == "shell.clipboard.write_text") {
    shell.write_clipboard(string_arg(args, "text"));
    return reply->value("null");
  }
  if (name == "shell.window.set_close_guard") {
    // Without a boolean "enabled" this switches the guard off.
    shell.set_close_guard(bool_arg(args, "enabled"));
    return reply->value("null");
  }
  if (name == "shell.window.set_unsaved_work") {
    shell.set_unsaved_work(bool_arg(args, "unsaved"));
    return reply->value("null");
  }
  if (name == "shell.window.close") {
    // Answered before the close is requested, so the page's answer does not depend on what closing
    // does to the window.
    reply->value("null");
    return shell.request_close();
  }
  if (name == "shell.page.release_memory") {
    shell.release_page_memory();
    return reply->value("null");
  }
  if (name == "shell.window.destroy") {
    // As for close, the answer must go out while the window still exists.
    reply->value("null");
    return shell.destroy_window();
  }
  if (name == "shell.watch.add") {
    shell.watch_file(string_arg(args, "path"));
    return reply->value("null");
  }
  if (name == "shell.watch.remove") {
    shell.unwatch_file(string_arg(args, "path"));
    return reply->value("null");
  }
  // The identity queries stand above the window check because they need no window and can still
  // answer once it is gone.
  const app::Identity& identity = shell.identity();
  if (name == "shell.app.name") return reply->value(json_string(identity.product_name));
  if (name == "shell.app.version") return reply->value(json_string(identity.version));
  if (name == "shell.app.identifier") return reply->value(json_string(identity.identifier));
  // Guards every query below. Without a window, an unknown name also ends here and gets this error
  // rather than the last one.
  if (!shell.has_window()) return reply->error("the window is gone");
  if (name == "shell.window.inner_size") return reply->value(size_json(shell.inner_size()));
  if (name == "shell.window.outer_size") return reply->value(size_json(shell.outer_size()));
  if (name == "shell.window.scale_factor") return reply->value(std::to_string(shell.scale_factor()));
  if (name == "shell.window.title") return reply->value(json_string(shell.title()));
  // The state is asked for anew on each call, so every flag is current when it is answered.
  if (name == "shell.window.is_focused") return flag(shell.state().focused);
  if (name == "shell.window.is_visible") return flag(shell.state().visible);
  if (name == "shell.window.is_fullscreen") return flag(shell.state().fullscreen);
  if (name == "shell.window.is_maximized") return flag(shell.state().maximized);
  if (name == "shell.window.is_minimized") return flag(shell.state().minimized);
  if (name == "shell.window.is_resizable") return flag(shell.state().resizable);
  if (name == "shell.window.is_decorated") return flag(shell.state().decorated);
  // Reached when a window exists and no name matched; the reply must still be answered here, or
  // the page would only learn that its call was dropped.
  reply->error("shell service `" + std::string(name) + "` is not available");
}

}  // namespace vellix::core
