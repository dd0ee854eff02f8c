/*
 * Turns a query into one compiled RE2 pattern and answers where it matches in UTF-8 text. A search
 * first calls may_match on a whole file, a cheap test that can rule it out, then first_match to
 * jump to the next line worth a look, and line_matches to collect the ranges in that line.
 * replacement_for runs the pattern again on a range already found, to fill in its groups. After
 * make, the methods are const and keep nothing between calls, so the threads of a search share one
 * matcher. An empty query leaves re_ null, which stands for no match.
 */
#include "files/find_matcher.h"

#include <cstdint>
#include <cstring>

#include <re2/filtered_re2.h>
#include <re2/re2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vellix::files {

namespace {

// Word characters as regular expressions count them in Unicode text: letters, marks, decimal
// digits, connector punctuation and the joiners.
bool is_word_character(UChar32 c) {
  // ASCII is answered here without a property lookup in ICU.
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL)) return true;
  switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_CONNECTOR_PUNCTUATION: return true;
    default: return false;
  }
}

re2::RE2::Options options_for(const FindQuery& query) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  options.set_case_sensitive(query.match_case);
  options.set_literal(!query.regex);
  // A line is matched on its own: nothing in a pattern matches a line feed.
  options.set_never_nl(true);
  // The limit of 64 MiB covers both the compiled pattern and the state RE2 caches while matching.
  options.set_max_mem(64 << 20);
  return options;
}

// How common a byte is in source text and prose, most common first.
constexpr std::string_view kCommonBytes = " etaoinsrlcdu_pm(),;.fhg=b*/-\"yvw>x0k1'{}[]:<2\t";

// A higher score means more common: space scores highest, tab scores 1, and bytes outside the
// list, such as q or z, score 0.
int commonness(char c) {
  const auto folded = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  const auto at = kCommonBytes.find(folded);
  return at == std::string_view::npos ? 0 : static_cast<int>(kCommonBytes.size() - at);
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether `text` holds `needle` (ASCII) under ASCII case folding, found through the needle's least
// common byte `rare_at` in either case.
bool contains_folded(std::string_view text, std::string_view needle, std::size_t rare_at) {
  const std::size_t size = needle.size();
  if (size == 0) return true;
  if (size > text.size()) return false;
  const char lower = fold(needle[rare_at]);
  // A needle byte that is not a letter has a single form, so the loop below then runs once.
  const char cases[2] = {lower, lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - ('a' - 'A')) : lower};
  for (int which = 0; which < (cases[0] == cases[1] ? 1 : 2); ++which) {
    const char* p = text.data() + rare_at;
    // Hits stop where the rest of the needle would run past the text. With 10 bytes of text, a
    // needle of 4 and rare_at 1, p runs from 1 to 7, and a hit at 7 compares bytes 6 to 9.
    const char* const end = text.data() + text.size() - (size - rare_at - 1);
    while (p < end) {
      p = static_cast<const char*>(std::memchr(p, cases[which], static_cast<std::size_t>(end - p)));
      if (p == nullptr) break;
      const char* start = p - rare_at;
      std::size_t i = 0;
      while (i < size && fold(start[i]) == fold(needle[i])) ++i;
      if (i == size) return true;
      ++p;
    }
  }
  return false;
}

// Ties go to the earlier byte and an empty text gives 0. In "size" the answer is 2, for the z.
std::size_t rarest(std::string_view text) {
  std::size_t at = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (commonness(text[i]) < commonness(text[at])) at = i;
  }
  return at;
}

bool is_ascii_text(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Under simple case folding only the Kelvin sign and the long s stand for ASCII letters (k, s).
bool holds_ascii_fold_stand_ins(std::string_view needle, std::string_view text) {
  return needle.find_first_of("kKsS") != std::string_view::npos &&
         (text.find("\xE2\x84\xAA") != std::string_view::npos || text.find("\xC5\xBF") != std::string_view::npos);
}

}  // namespace

// Defined where the RE2 types are complete, as the unique_ptr members need them to delete what
// they own.
FindMatcher::~FindMatcher() = default;

// True means only that a match is possible; whole words, for one, are not looked at here. False
// lets the caller drop the file before the full search.
bool FindMatcher::may_match(std::string_view text) const {
  if (re_ == nullptr) return false;
  if (regex_) {
    if (!filter_) return true;
    // The atoms are lower case: each is looked for under folding, which can only find more.
    std::vector<int> found;
    for (std::size_t i = 0; i < atoms_.size(); ++i) {
      const std::string& atom = atoms_[i];
      // An atom that ASCII folding cannot decide on counts as found, which keeps the file in the
      // search.
      if (!is_ascii_text(atom) || holds_ascii_fold_stand_ins(atom, text) || contains_folded(text, atom, rarest(atom))) {
        found.push_back(static_cast<int>(i));
      }
    }
    std::vector<int> passed;
    // The filter holds a single pattern, so a result that is not empty means that this pattern can
    // still match.
    filter_->AllPotentials(found, &passed);
    return !passed.empty();
  }
  if (!ascii_literal_) return true;
  if (match_case_) return text.find(literal_) != std::string_view::npos;
  return holds_ascii_fold_stand_ins(literal_, text) || contains_folded(text, literal_, rare_at_);
}

Result<std::shared_ptr<const FindMatcher>> FindMatcher::make(const FindQuery& query) {
  std::shared_ptr<FindMatcher> matcher(new FindMatcher());
  matcher->whole_word_ = query.whole_word;
  matcher->regex_ = query.regex;
  matcher->match_case_ = query.match_case;
  matcher->literal_ = query.text;
  matcher->ascii_literal_ = !query.regex && !query.text.empty();
  for (const char c : query.text) {
    if (static_cast<unsigned char>(c) >= 0x80) matcher->ascii_literal_ = false;
  }
  matcher->rare_at_ = rarest(query.text);
  // An empty query is no error: the matcher comes back without a pattern.
  if (query.text.empty()) return std::shared_ptr<const FindMatcher>(std::move(matcher));
  const re2::RE2::Options options = options_for(query);
  if (query.regex) {
    // Read as typed first, so that an error quotes the user's pattern only.
    re2::RE2 as_typed(query.text, options);
    if (!as_typed.ok()) return fail(as_typed.error());
    // "^" and "$" stand for the ends of each line.
    matcher->re_ = std::make_unique<re2::RE2>("(?m)" + query.text, options);
    // Files without any of the strings that every match must hold are passed over unread.
    auto filter = std::make_unique<re2::FilteredRE2>(3);
    int id = 0;
    if (filter->Add("(?m)" + query.text, options, &id) == re2::RE2::NoError) {
      filter->Compile(&matcher->atoms_);
      // Without atoms there is nothing to look for, so the filter stays null and may_match lets
      // every text through. The same happens when Add fails.
      if (!matcher->atoms_.empty()) matcher->filter_ = std::move(filter);
    }
  } else {
    matcher->re_ = std::make_unique<re2::RE2>(query.text, options);
  }
  if (!matcher->re_->ok()) return fail(matcher->re_->error());
  return std::shared_ptr<const FindMatcher>(std::move(matcher));
}

// Looks only at the characters just outside the range, unlike \b. "cat" is taken in "cat's" but
// not in "cats", and "-x" is refused in "a-x" because of the a. The ends of the text and malformed
// UTF-8 count as boundaries. Offsets pass through 32-bit integers, so the text must stay below 2
// GiB.
bool FindMatcher::whole_word_at(std::string_view text, ByteRange range) const {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (range.start > 0) {
    auto at = static_cast<std::int32_t>(range.start);
    UChar32 before;
    U8_PREV(bytes, 0, at, before);
    if (before >= 0 && is_word_character(before)) return false;
  }
  if (range.end < text.size()) {
    auto at = static_cast<std::int32_t>(range.end);
    UChar32 after;
    U8_NEXT(bytes, at, static_cast<std::int32_t>(text.size()), after);
    if (after >= 0 && is_word_character(after)) return false;
  }
  return true;
}

void FindMatcher::line_matches(std::string_view text, std::size_t start, std::size_t end, std::size_t limit,
                               std::vector<ByteRange>& out) const {
  if (re_ == nullptr) return;
  std::size_t from = start;
  std::size_t found = 0;
  // An empty match may sit at the very end of the line, hence <= here. "x*" on "abxx" gives [0,0),
  // [1,1), [2,4) and [4,4).
  while (from <= end && found < limit) {
    re2::StringPiece match;
    // The whole text goes in with bounds, so that "^" and \b see the bytes around the bounds and
    // do not take a restart in mid-line for a line start.
    if (!re_->Match(re2::StringPiece(text.data(), text.size()), from, end, re2::RE2::UNANCHORED, &match, 1)) break;
    const ByteRange range{static_cast<std::size_t>(match.data() - text.data()),
                          static_cast<std::size_t>(match.data() - text.data()) + match.size()};
    const bool taken = !whole_word_ || whole_word_at(text, range);
    if (taken) {
      out.push_back(range);
      ++found;
    }
    // After an empty match, or one that is not a whole word, go on one character later.
    std::size_t next = taken && range.end > range.start ? range.end : range.start + 1;
    while (next < end && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    // After an empty match at the end this is end + 1, which ends the loop.
    from = next;
  }
}

// Runs over many lines in one call. Whole words are not checked, so line_matches may find nothing
// in the line of this hit, and the caller must then go on to the next line.
std::size_t FindMatcher::first_match(std::string_view text, std::size_t from) const {
  if (re_ == nullptr || from > text.size()) return std::string_view::npos;
  re2::StringPiece match;
  if (!re_->Match(re2::StringPiece(text.data(), text.size()), from, text.size(), re2::RE2::UNANCHORED, &match, 1)) {
    return std::string_view::npos;
  }
  return static_cast<std::size_t>(match.data() - text.data());
}

std::string FindMatcher::replacement_for(std::string_view text, ByteRange range, std::string_view replacement) const {
  // For a literal query the replacement goes in as typed, dollar signs included.
  if (!regex_ || re_ == nullptr) return std::string(replacement);
  const int groups = re_->NumberOfCapturingGroups();
  // Slot 0 is the whole match, so "$0" inserts it.
  std::vector<re2::StringPiece> parts(static_cast<std::size_t>(groups) + 1);
  // The match again, anchored at both of its ends, for its groups.
  re_->Match(re2::StringPiece(text.data(), text.size()), range.start, range.end, re2::RE2::ANCHOR_BOTH, parts.data(),
             groups + 1);
  const auto& names = re_->NamedCapturingGroups();
  std::string out;
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c != '$' || i + 1 == replacement.size()) {
      out.push_back(c);
      continue;
    }
    const char next = replacement[i + 1];
    if (next == '$') {
      out.push_back('$');
      ++i;
      continue;
    }
    // -1 means that the dollar starts no reference, -2 a name the pattern lacks, and 0 or more a
    // group number.
    int group = -1;
    std::size_t after = i + 1;
    if (next >= '0' && next <= '9') {
      group = 0;
      // Takes as many digits as it can: "$12" is group 12, not group 1 and a 2. The bound keeps
      // the number small, so "$12345" reads 1234 and leaves the 5 as text.
      while (after < replacement.size() && replacement[after] >= '0' && replacement[after] <= '9' && group < 1000) {
        group = group * 10 + (replacement[after] - '0');
        ++after;
      }
    } else if (next == '{') {
      const auto close = replacement.find('}', i + 2);
      if (close != std::string_view::npos) {
        const std::string name(replacement.substr(i + 2, close - i - 2));
        after = close + 1;
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
          // Four digits at most keep stoi within range.
          group = std::stoi(name.substr(0, 4));
        } else if (const auto named = names.find(name); named != names.end()) {
          group = named->second;
        } else {
          group = -2;  // no such group: it stands for nothing
        }
      }
    }
    if (group == -1) {
      // Only the dollar is written; what follows is copied by the next rounds, so "$x" and an
      // unclosed "${a" come out unchanged.
      out.push_back(c);
      continue;
    }
    // A number above the group count, or a group that took no part in the match (null data),
    // inserts nothing.
    if (group >= 0 && group <= groups && parts[static_cast<std::size_t>(group)].data() != nullptr) {
      out.append(parts[static_cast<std::size_t>(group)].data(), parts[static_cast<std::size_t>(group)].size());
    }
    // The loop's own step then lands on the first character after the reference.
    i = after - 1;
  }
  return out;
}

}  // namespace vellix::files
