/*
 * Looks up the EditorConfig properties of one path by running the library's parser on a handle,
 * then copying its name and value pairs into a vector. A library failure becomes an error text.
 * The handle lives only inside the lookup, so nothing returned may point into it.
 */
#include "files/editorconfig.h"

#include <editorconfig/editorconfig.h>

namespace vellix::files {

namespace {

// Owns one library handle for the length of a lookup.
class Handle {
 public:
  Handle() : handle_(editorconfig_handle_init()) {}
  ~Handle() {
    if (handle_ != nullptr) editorconfig_handle_destroy(handle_);
  }
  // A copy would destroy the same library handle twice.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  editorconfig_handle get() const { return handle_; }

 private:
  editorconfig_handle handle_;
};

}  // namespace

Result<std::vector<std::pair<std::string, std::string>>> editorconfig_properties(const std::string& path) {
  Handle handle;
  if (handle.get() == nullptr) return fail(std::string(editorconfig_get_error_msg(EDITORCONFIG_PARSE_MEMORY_ERROR)));
  const int status = editorconfig_parse(path.c_str(), handle.get());
  if (status != 0) {
    std::string message = editorconfig_get_error_msg(status);
    // A positive status is the line of a .editorconfig the library could not read.
    if (status > 0) {
      const char* file = editorconfig_handle_get_err_file(handle.get());
      // A status of 3 with no file name gives ".editorconfig:3: " and the library's message.
      message = std::string(file != nullptr ? file : ".editorconfig") + ":" + std::to_string(status) + ": " + message;
    }
    return fail(std::move(message));
  }
  std::vector<std::pair<std::string, std::string>> properties;
  const int count = editorconfig_handle_get_name_value_count(handle.get());
  for (int index = 0; index < count; ++index) {
    const char* name = nullptr;
    const char* value = nullptr;
    editorconfig_handle_get_name_value(handle.get(), index, &name, &value);
    if (name == nullptr || value == nullptr) continue;
    // Copies both strings, because the pointers refer to memory of the handle, which is destroyed
    // on return.
    properties.emplace_back(name, value);
  }
  return properties;
}

std::string editorconfig_value(const std::vector<std::pair<std::string, std::string>>& properties,
                               std::string_view name) {
  // The first match wins, and names compare exactly.
  for (const auto& [key, value] : properties) {
    if (key == name) return value;
  }
  return {};
}

}  // namespace vellix::files
