// The page's find and replace requests: one JSON object each, read strictly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "files/find_in_files.h"
#include "files/replace_in_files.h"

namespace vellix::files {

// {"query": string, "matchCase": bool, "wholeWord": bool, "regex": bool, "include": string,
//  "exclude": string, "searchIgnored": bool}; every key but "query" may be left out. The error
// names the faulty key.
Result<FindRequest> read_find_request(std::string_view json);

// The same with "replacement": string and "files": [{"path", "identity", "line"?, "column"?}].
struct ReplaceRequest {
  FindRequest find;
  std::string replacement;
  std::vector<ReplaceTarget> targets;
};
Result<ReplaceRequest> read_replace_request(std::string_view json);

}  // namespace vellix::files
