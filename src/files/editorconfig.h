// A file's EditorConfig properties, as the reference library reads them from the .editorconfig
// files of its folder and the folders above it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace vellix::files {

// The properties that apply to the file at the absolute `path` (which need not exist), in the
// library's order, names and values as the library gives them. A .editorconfig the library cannot
// read fails with the library's message and the file it is in.
Result<std::vector<std::pair<std::string, std::string>>> editorconfig_properties(const std::string& path);

// One property of those, or "" when it is not set.
std::string editorconfig_value(const std::vector<std::pair<std::string, std::string>>& properties,
                               std::string_view name);

}  // namespace vellix::files
