/*
 * Turns JSON text into find and replace request structs, stopping with an error at the first value
 * that is missing or of the wrong type. Both entry points parse the text, hand the shared search
 * keys to one helper, then read what is their own. Values are looked up by key, so unknown keys
 * are ignored. Strings are copied out of the parsed document, which lasts only as long as the
 * parser local to each call.
 */
#include "files/find_requests.h"

#include <simdjson.h>

namespace vellix::files {

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

Failure wrong(std::string_view key, std::string_view expected) {
  return fail("`" + std::string(key) + "` must be " + std::string(expected));
}

// An absent key leaves `into` at its default, but a key that is present must hold a boolean: null
// or 0 is an error.
Status read_flag(const object& from, std::string_view key, bool& into) {
  element value;
  if (from.at_key(key).get(value) != simdjson::SUCCESS) return done();
  if (value.get_bool().get(into) != simdjson::SUCCESS) return wrong(key, "a boolean");
  return done();
}

Status read_text(const object& from, std::string_view key, std::string& into, bool required) {
  element value;
  if (from.at_key(key).get(value) != simdjson::SUCCESS) return required ? wrong(key, "a string") : done();
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS) return wrong(key, "a string");
  into = std::string(text);
  return done();
}

Status read_find(const object& from, FindRequest& request) {
  // The braced list runs all seven reads, in order, before the loop looks at any result. The error
  // returned is therefore the first in list order, and `request` may be partly filled by then.
  for (Status status :
       {read_text(from, "query", request.query.text, true), read_flag(from, "matchCase", request.query.match_case),
        read_flag(from, "wholeWord", request.query.whole_word), read_flag(from, "regex", request.query.regex),
        read_text(from, "include", request.include, false), read_text(from, "exclude", request.exclude, false),
        read_flag(from, "searchIgnored", request.search_ignored)}) {
    if (!status) return status;
  }
  return done();
}

}  // namespace

Result<FindRequest> read_find_request(std::string_view json) {
  simdjson::dom::parser parser;
  object from;
  if (parser.parse(json).get(from) != simdjson::SUCCESS) return fail("expected an object");
  FindRequest request;
  if (Status read = read_find(from, request); !read) return fail(read.error());
  element value;
  // Looked up first so that an absent key leaves `request.replacement` unset, while "" sets it to
  // an empty string.
  if (from.at_key("replacement").get(value) == simdjson::SUCCESS) {
    std::string replacement;
    if (Status read = read_text(from, "replacement", replacement, true); !read) return fail(read.error());
    request.replacement = std::move(replacement);
  }
  return request;
}

Result<ReplaceRequest> read_replace_request(std::string_view json) {
  simdjson::dom::parser parser;
  object from;
  if (parser.parse(json).get(from) != simdjson::SUCCESS) return fail("expected an object");
  ReplaceRequest request;
  if (Status read = read_find(from, request.find); !read) return fail(read.error());
  if (Status read = read_text(from, "replacement", request.replacement, true); !read) return fail(read.error());
  simdjson::dom::array files;
  if (from.at_key("files").get(files) != simdjson::SUCCESS) return wrong("files", "an array");
  for (const element file : files) {
    object target;
    if (file.get_object().get(target) != simdjson::SUCCESS) return wrong("files", "an array of objects");
    ReplaceTarget into;
    if (Status read = read_text(target, "path", into.path, true); !read) return fail(read.error());
    if (!into.path.starts_with('/') || into.path.find('\0') != std::string::npos)
      return wrong("path", "an absolute path");
    if (Status read = read_text(target, "identity", into.identity, true); !read) return fail(read.error());
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    element value;
    if (target.at_key("line").get(value) == simdjson::SUCCESS) {
      if (value.get_uint64().get(line) != simdjson::SUCCESS || line == 0) return wrong("line", "a line number from 1");
      if (target.at_key("column").get(value) != simdjson::SUCCESS ||
          value.get_uint64().get(column) != simdjson::SUCCESS) {
        return wrong("column", "a column from 0");
      }
      into.only = std::pair<std::uint64_t, std::size_t>(line, static_cast<std::size_t>(column));
    }
    request.targets.push_back(std::move(into));
  }
  return request;
}

}  // namespace vellix::files
