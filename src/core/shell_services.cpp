#include "core/shell_services.h"

#include <simdjson.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/bridge_contract.h"
#include "base/json_text.h"

namespace vellix::core {

namespace {

// A service's arguments, read by the parser the commands use, with its bound on nesting. Text
// that does not read as JSON (a NUL byte and junk after the object, nesting past the bound) is
// refused by every service that takes arguments, as a command refuses it; valid JSON that is not
// an object reads as an object without keys, and a value of another type as no value.
class ShellArgs {
 public:
  explicit ShellArgs(std::string_view text) {
    const simdjson::padded_string padded(text);
    simdjson::dom::element document;
    error_ = parser_.parse(padded).get(document);
    if (error_ == simdjson::SUCCESS) has_object_ = document.get_object().get(object_) == simdjson::SUCCESS;
  }

  // The refusal of a service that reads its arguments from text that does not read.
  std::optional<std::string> unreadable(std::string_view service) const {
    if (error_ == simdjson::SUCCESS) return std::nullopt;
    return "the arguments for shell service `" + std::string(service) +
           "` are not a readable JSON object: " + simdjson::error_message(error_);
  }

  // The first key, in the order given, whose string value holds a NUL character.
  std::optional<std::string> key_with_nul(std::optional<std::string_view> except) const {
    if (!has_object_) return std::nullopt;
    for (const simdjson::dom::key_value_pair field : object_) {
      std::string_view text;
      if (field.key == except || field.value.get_string().get(text) != simdjson::SUCCESS) continue;
      if (text.find('\0') != std::string_view::npos) return std::string(field.key);
    }
    return std::nullopt;
  }

  std::string string(const char* key) const {
    std::string_view text;
    if (!has_object_ || object_.at_key(key).get_string().get(text) != simdjson::SUCCESS) return {};
    return std::string(text);
  }

  bool flag(const char* key) const {
    bool value = false;
    return has_object_ && object_.at_key(key).get_bool().get(value) == simdjson::SUCCESS && value;
  }

 private:
  simdjson::dom::parser parser_;
  simdjson::dom::object object_;
  simdjson::error_code error_ = simdjson::SUCCESS;
  bool has_object_ = false;
};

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
  const ShellArgs args(args_json);
  const auto* service = std::find_if(std::begin(app::contract::kShellServices), std::end(app::contract::kShellServices),
                                     [&](const app::contract::ShellServiceEntry& entry) { return entry.name == name; });
  const bool listed = service != std::end(app::contract::kShellServices);
  // A NUL character would cut a string short where it is handed on as a C string; a text argument
  // (the clipboard's) is data, not a name.
  const auto data_key =
      listed && !service->text_key.empty() ? std::optional<std::string_view>(service->text_key) : std::nullopt;
  if (auto key = args.key_with_nul(data_key)) {
    return reply->error("invalid argument `" + *key + "` for shell service `" + std::string(name) +
                        "`: a NUL character (U+0000) is not allowed in this string");
  }
  if (listed && service->takes_arguments) {
    if (auto problem = args.unreadable(name)) return reply->error(*problem);
  }
  if (name == "shell.dialog.open") {
    if (!shell.dialogs_enabled()) return reply->error("the dialog service is not available");
    const bool directory = args.flag("directory");
    std::string title = args.string("title");
    if (title.empty()) title = directory ? "Open Folder" : "Open File";
    return shell.open_dialog(directory, title, std::move(reply));
  }
  if (name == "shell.dialog.save") {
    if (!shell.dialogs_enabled()) return reply->error("the dialog service is not available");
    std::string title = args.string("title");
    if (title.empty()) title = "Save";
    return shell.save_dialog(title, args.string("defaultPath"), std::move(reply));
  }
  if (name == "shell.dialog.message") {
    if (!shell.dialogs_enabled()) return reply->error("the dialog service is not available");
    return shell.message_dialog(args.string("title"), args.string("message"), std::move(reply));
  }
  if (name == "shell.opener.open_url") {
    const std::string url = args.string("url");
    if (!shell.opener_enabled()) return reply->error("the opener service is not available");
    if (!is_openable_url(url)) return reply->error("only http, https, mailto and tel addresses can be opened");
    shell.open_url(url);
    return reply->value("null");
  }
  if (name == "shell.opener.reveal") {
    if (!shell.opener_enabled()) return reply->error("the opener service is not available");
    const std::string path = args.string("path");
    // Only an absolute path names a file independently of the host's working folder, and it
    // starts with "/", so it can never pass for an option of the opener.
    if (!path.starts_with('/')) return reply->error("only an absolute path can be revealed");
    shell.reveal(path);
    return reply->value("null");
  }
  if (name == "shell.clipboard.write_text") {
    shell.write_clipboard(args.string("text"));
    return reply->value("null");
  }
  if (name == "shell.window.set_close_guard") {
    shell.set_close_guard(args.flag("enabled"));
    return reply->value("null");
  }
  if (name == "shell.window.set_unsaved_work") {
    shell.set_unsaved_work(args.flag("unsaved"));
    return reply->value("null");
  }
  if (name == "shell.window.close") {
    reply->value("null");
    return shell.request_close();
  }
  if (name == "shell.page.release_memory") {
    shell.release_page_memory();
    return reply->value("null");
  }
  if (name == "shell.window.destroy") {
    reply->value("null");
    return shell.destroy_window();
  }
  if (name == "shell.watch.add") {
    shell.watch_file(args.string("path"));
    return reply->value("null");
  }
  if (name == "shell.watch.remove") {
    shell.unwatch_file(args.string("path"));
    return reply->value("null");
  }
  if (name == "shell.app.name") return reply->value(json_string(shell.identity().product_name));
  if (!shell.has_window()) return reply->error("the window is gone");
  if (name == "shell.window.inner_size") return reply->value(size_json(shell.inner_size()));
  if (name == "shell.window.outer_size") return reply->value(size_json(shell.outer_size()));
  if (name == "shell.window.title") return reply->value(json_string(shell.title()));
  if (name == "shell.window.is_visible") return reply->value(shell.is_visible() ? "true" : "false");
  reply->error("shell service `" + std::string(name) + "` is not available");
}

}  // namespace vellix::core
