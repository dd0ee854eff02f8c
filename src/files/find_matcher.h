// What find in files looks for: a literal or a regular expression (RE2, linear in the text, so no
// pattern can hang a search), with or without case, as a whole word or anywhere.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace re2 {
class RE2;
class FilteredRE2;
}  // namespace re2

namespace vellix::files {

struct FindQuery {
  std::string text;
  bool match_case = false;
  bool whole_word = false;
  bool regex = false;
};

struct ByteRange {
  std::size_t start;
  std::size_t end;
};

class FindMatcher {
 public:
  // Fails with RE2's own error text for a pattern it cannot read. An empty query matches nothing.
  static Result<std::shared_ptr<const FindMatcher>> make(const FindQuery& query);
  ~FindMatcher();

  bool matches_nothing() const { return re_ == nullptr; }

  // The matches in the line [start, end) of `text` (which holds no line feed), left to right and
  // never overlapping, at most `limit`. Case is folded by Unicode simple case folding; a whole
  // word has no word character (Unicode letters, marks, digits, connectors) on either side.
  void line_matches(std::string_view text, std::size_t start, std::size_t end, std::size_t limit,
                    std::vector<ByteRange>& out) const;

  // The start of the first match in [from, text.size()), or npos. A match never spans a line.
  std::size_t first_match(std::string_view text, std::size_t from) const;

  // False when `text` surely holds no match: a quick look for a literal's bytes, before the
  // engine reads the text line by line. True for a regular expression.
  bool may_match(std::string_view text) const;

  // `replacement` as it reads for the match `range` of `text`: with a regular expression, "$1" and
  // "${name}" are its groups and "$$" is "$"; otherwise it is taken as it is.
  std::string replacement_for(std::string_view text, ByteRange range, std::string_view replacement) const;

 private:
  FindMatcher() = default;
  bool whole_word_at(std::string_view text, ByteRange range) const;

  std::unique_ptr<re2::RE2> re_;
  bool whole_word_ = false;
  bool regex_ = false;
  bool match_case_ = false;
  std::string literal_;  // the query, for a literal
  bool ascii_literal_ = false;
  std::size_t rare_at_ = 0;  // the position of the needle's least common byte
  // For a regular expression: the strings one of which (as RE2 works out) every match holds.
  std::unique_ptr<re2::FilteredRE2> filter_;
  std::vector<std::string> atoms_;
};

}  // namespace vellix::files
