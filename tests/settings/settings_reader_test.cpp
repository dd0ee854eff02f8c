/*
 * Checks read_settings, which turns the text of a settings file into a record or an error message,
 * without touching any file. The texts are mainly built from one minimal valid object: swap
 * replaces a piece of it and plus adds members, so a case differs from readable text in a known
 * place. A table of such texts drives one parameterised test, which looks only at whether a text
 * reads and, if not, at a fragment of the message. The plain tests after it look at the values in
 * the record, and the last one at what the messages must leave out.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "settings/app_settings.h"

namespace vellix::settings {
namespace {

// The eight required keys and nothing else.
constexpr std::string_view kMinimal =
    R"({"theme":"ember","fontFamily":"Mono","fontSize":14,"tabSize":2,"wordWrap":"off","autosave":false,)"
    R"("recentFiles":[],"recentFolders":[]})";

// kMinimal with one piece of text replaced.
std::string swap(std::string_view from, std::string_view to) {
  std::string text(kMinimal);
  // Only the first match is replaced, so the piece has to be long enough to be unique: `"theme"`
  // with its quotes occurs once in kMinimal, while a bare `[]` occurs in both recent lists.
  const auto at = text.find(from);
  // A piece that does not occur in kMinimal is reported here; otherwise the case would run on the
  // unchanged, valid text and fail with a misleading result.
  EXPECT_NE(at, std::string::npos) << from;
  // The guard is needed because std::string::replace throws std::out_of_range when given npos as
  // its position.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// kMinimal with members added before its closing brace.
std::string plus(std::string_view members) {
  std::string text(kMinimal);
  // size() - 1 is the index of the final brace, so the members land in front of it. The comma is
  // added here and callers pass none: `"zoom":150` makes the text end in
  // `"recentFolders":[],"zoom":150}`. An empty argument would leave a comma with nothing after it,
  // which is not valid JSON.
  text.insert(text.size() - 1, std::string(",") + std::string(members));
  return text;
}

// One row of the table. A row either reads, or fails with a message that contains error_part; the
// rest of the message is left open, so its wording may change around that fragment without
// breaking the row.
struct ReadCase {
  const char* name;
  std::string text;
  const char* error_part;  // nullptr: the text reads
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. It prints the row's name in place of its text, which in one row holds 70,000 brackets.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReaderCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReaderCases, ReadsOrFailsNamingTheProblem) {
  const ReadCase& c = GetParam();
  const auto result = read_settings(c.text);
  if (c.error_part == nullptr) {
    // The streamed part is evaluated only when the check fails, so error() is not called on a
    // result that holds a record.
    EXPECT_TRUE(result.ok()) << result.error();
  } else {
    // ASSERT leaves the test at this point, so error() below is asked only of a result that did
    // fail.
    ASSERT_FALSE(result.ok()) << "read although it should fail";
    EXPECT_NE(result.error().find(c.error_part), std::string::npos) << result.error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    SettingsReader, ReaderCases,
    testing::Values(
        // the whole text is one object, surrounded by white space at most
        ReadCase{"empty_text", "", "line 1"}, ReadCase{"only_white_space", " \n\t ", "line 2"},
        ReadCase{"white_space_around", " \r\n" + std::string(kMinimal) + "\n\t ", nullptr},
        ReadCase{"text_after_the_object", std::string(kMinimal) + "\n x", "line 2, column 2"},
        ReadCase{"second_object", std::string(kMinimal) + std::string(kMinimal), "column"},
        ReadCase{"array_at_top", "[" + std::string(kMinimal) + "]", "expected the settings object"},
        ReadCase{"string_at_top", R"("ember")", "expected the settings object"},
        ReadCase{"byte_order_mark_before_the_object", "\xEF\xBB\xBF" + std::string(kMinimal), nullptr},
        ReadCase{"byte_order_mark_after_the_object", std::string(kMinimal) + "\xEF\xBB\xBF", "column"},
        ReadCase{"comment", "// settings\n" + std::string(kMinimal), "line 1"},
        ReadCase{"unterminated", std::string(kMinimal.substr(0, 40)), "parse error"},
        // required keys, matched exactly
        ReadCase{"only_theme", R"({"theme":"ember"})", "missing field `fontFamily`"},
        ReadCase{"no_recent_folders", swap(R"(,"recentFolders":[])", ""), "missing field `recentFolders`"},
        ReadCase{"key_in_other_case", swap(R"("theme")", R"("Theme")"), "missing field `theme`"},
        ReadCase{"github_and_workspace_absent", std::string(kMinimal), nullptr},
        ReadCase{"github_without_username", plus(R"("github":{"connected":true,"token":"t"})"),
                 "missing field `github.username`"},
        ReadCase{"workspace_without_expanded_nodes", plus(R"("workspace":{"rootPath":"/w"})"),
                 "missing field `workspace.expandedNodes`"},
        ReadCase{"workspace_without_root_path", plus(R"("workspace":{"expandedNodes":[]})"), nullptr},
        // null only for rootPath, and no value of another type
        ReadCase{"root_path_null", plus(R"("workspace":{"rootPath":null,"expandedNodes":[]})"), nullptr},
        ReadCase{"github_null", plus(R"("github":null)"), "`github`"},
        ReadCase{"workspace_null", plus(R"("workspace":null)"), "`workspace`"},
        ReadCase{"theme_null", swap(R"("theme":"ember")", R"("theme":null)"), "`theme`"},
        ReadCase{"token_null", plus(R"("github":{"connected":false,"token":null,"username":""})"), "`github.token`"},
        ReadCase{"recent_files_null", swap(R"("recentFiles":[])", R"("recentFiles":null)"), "`recentFiles`"},
        ReadCase{"null_in_a_list", swap(R"("recentFiles":[])", R"("recentFiles":["/a",null])"), "`recentFiles`"},
        ReadCase{"number_in_expanded_nodes", plus(R"("workspace":{"expandedNodes":[1]})"), "`workspace.expandedNodes`"},
        ReadCase{"autosave_as_string", swap(R"("autosave":false)", R"("autosave":"false")"), "`autosave`"},
        ReadCase{"connected_as_number", plus(R"("github":{"connected":1,"token":"","username":""})"),
                 "`github.connected`"},
        ReadCase{"root_path_as_number", plus(R"("workspace":{"rootPath":7,"expandedNodes":[]})"),
                 "`workspace.rootPath`"},
        ReadCase{"recent_files_as_object", swap(R"("recentFiles":[])", R"("recentFiles":{})"), "`recentFiles`"},
        ReadCase{"font_size_as_string", swap(R"("fontSize":14)", R"("fontSize":"14")"), "`fontSize`"},
        // integers of their width, written without fraction or exponent
        ReadCase{"font_size_with_fraction", swap(R"("fontSize":14)", R"("fontSize":14.0)"), "`fontSize`"},
        ReadCase{"font_size_with_exponent", swap(R"("fontSize":14)", R"("fontSize":1.4e1)"), "`fontSize`"},
        ReadCase{"font_size_negative", swap(R"("fontSize":14)", R"("fontSize":-1)"), "`fontSize`"},
        ReadCase{"font_size_minus_zero", swap(R"("fontSize":14)", R"("fontSize":-0)"), "`fontSize`"},
        ReadCase{"font_size_70000", swap(R"("fontSize":14)", R"("fontSize":70000)"), "`fontSize`"},
        ReadCase{"font_size_beyond_64_bits", swap(R"("fontSize":14)", R"("fontSize":184467440737095516160)"),
                 "`fontSize`"},
        ReadCase{"font_size_65535", swap(R"("fontSize":14)", R"("fontSize":65535)"), nullptr},
        ReadCase{"font_size_0", swap(R"("fontSize":14)", R"("fontSize":0)"), nullptr},
        ReadCase{"tab_size_300", swap(R"("tabSize":2)", R"("tabSize":300)"), "`tabSize`"},
        ReadCase{"tab_size_256", swap(R"("tabSize":2)", R"("tabSize":256)"), "`tabSize`"},
        ReadCase{"tab_size_255", swap(R"("tabSize":2)", R"("tabSize":255)"), nullptr},
        // zoom: optional, and an integer like the font size
        ReadCase{"zoom_150", plus(R"("zoom":150)"), nullptr},
        ReadCase{"zoom_with_fraction", plus(R"("zoom":1.5)"), "`zoom`"},
        ReadCase{"zoom_as_string", plus(R"("zoom":"150")"), "`zoom`"},
        ReadCase{"zoom_null", plus(R"("zoom":null)"), "`zoom`"},
        ReadCase{"zoom_70000", plus(R"("zoom":70000)"), "`zoom`"},
        ReadCase{"zoom_twice", plus(R"("zoom":150,"zoom":150)"), "duplicate field `zoom`"},
        // fallbackEncoding: optional, and a string of any content (the host checks the name where it is used)
        ReadCase{"fallback_encoding_named", plus(R"("fallbackEncoding":"windows-1251")"), nullptr},
        ReadCase{"fallback_encoding_empty", plus(R"("fallbackEncoding":"")"), nullptr},
        ReadCase{"fallback_encoding_null", plus(R"("fallbackEncoding":null)"), "`fallbackEncoding`"},
        ReadCase{"fallback_encoding_as_number", plus(R"("fallbackEncoding":1252)"), "`fallbackEncoding`"},
        ReadCase{"fallback_encoding_as_boolean", plus(R"("fallbackEncoding":false)"), "`fallbackEncoding`"},
        ReadCase{"fallback_encoding_as_list", plus(R"("fallbackEncoding":["KOI8-R"])"), "`fallbackEncoding`"},
        ReadCase{"fallback_encoding_as_object", plus(R"("fallbackEncoding":{})"), "`fallbackEncoding`"},
        ReadCase{"fallback_encoding_twice", plus(R"("fallbackEncoding":"KOI8-R","fallbackEncoding":"")"),
                 "duplicate field `fallbackEncoding`"},
        // a known key twice fails; unknown keys twice do not
        ReadCase{"theme_twice", plus(R"("theme":"paper")"), "duplicate field `theme`"},
        ReadCase{"github_twice",
                 plus(R"("github":{"connected":false,"token":"","username":""},)"
                      R"("github":{"connected":false,"token":"","username":""})"),
                 "duplicate field `github`"},
        ReadCase{"token_twice", plus(R"("github":{"connected":false,"token":"","token":"","username":""})"),
                 "duplicate field `github.token`"},
        ReadCase{"two_unknown_keys_each_twice", plus(R"("a":1,"b":[2],"a":{"c":3},"b":null)"), nullptr},
        ReadCase{"known_key_twice_inside_a_skipped_value", plus(R"("extra":{"theme":1,"theme":2})"), nullptr},
        // unknown keys are skipped at every level whatever their value
        ReadCase{"unknown_keys_everywhere",
                 plus(R"("x":{"deep":[{"theme":null},[[]],-1.5e3]},"y":null,)"
                      R"("github":{"connected":false,"token":"","username":"","scopes":["repo"]},)"
                      R"("workspace":{"expandedNodes":[],"sort":{"by":"name"}})"),
                 nullptr},
        // nesting is bounded as in every JSON the host reads, skipped values included: the whole
        // object counts as one level
        ReadCase{"nesting_at_the_bound", plus(R"("x":)" + std::string(1023, '[') + std::string(1023, ']')), nullptr},
        ReadCase{"nesting_past_the_bound", plus(R"("x":)" + std::string(1024, '[') + std::string(1024, ']')),
                 "nesting deeper than 1024 levels"},
        ReadCase{"seventy_thousand_levels", plus(R"("x":)" + std::string(70000, '[')),
                 "nesting deeper than 1024 levels"},
        // strings are UTF-8
        ReadCase{"invalid_utf8_in_a_string", swap(R"("Mono")", "\"Mo\xC3\x28no\""), "UTF-8"},
        ReadCase{"lone_surrogate_escape", swap(R"("Mono")", R"("\ud800")"), "surrogate"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(SettingsReader, AbsentNestedRecordsAndRootPathTakeTheirDefaults) {
  // Three ways of having no root path: no workspace at all, a workspace without the key, and an
  // explicit null. All three have to end in the same state, so code that uses the record needs one
  // test only.
  for (const std::string& text : {std::string(kMinimal), plus(R"("workspace":{"expandedNodes":["/w"]})"),
                                  plus(R"("workspace":{"rootPath":null,"expandedNodes":["/w"]})")}) {
    const auto result = read_settings(text);
    ASSERT_TRUE(result.ok()) << result.error();
    // None of the three texts has a github member, so the whole nested record must equal a
    // default-constructed one.
    EXPECT_EQ(result.value().github, GitHubConnectionSettings{});
    EXPECT_FALSE(result.value().workspace.rootPath.has_value()) << text;
  }
}

TEST(SettingsReader, ZoomIsReadAndAFileWithoutItHasTheDefault) {
  // kMinimal has no zoom, so this read also shows that the key may be absent without a `missing
  // field` error.
  const auto without = read_settings(kMinimal);
  ASSERT_TRUE(without.ok()) << without.error();
  // Compared with the constant and not with a number, so a new default needs no change here.
  EXPECT_EQ(without.value().zoom, kDefaultZoom);
  const auto with = read_settings(plus(R"("zoom":175)"));
  ASSERT_TRUE(with.ok()) << with.error();
  EXPECT_EQ(with.value().zoom, 175);
}

TEST(SettingsReader, FallbackEncodingIsReadAndAFileWithoutItHasNone) {
  // zoom is present and fallbackEncoding is not: one optional key does not call for the other.
  const auto without = read_settings(plus(R"("zoom":120)"));
  ASSERT_TRUE(without.ok()) << without.error();
  // A missing key is represented by the empty string, not by an error or by a substitute name.
  EXPECT_EQ(without.value().fallbackEncoding, "");
  // Before zoom, as a hand-edited file may have it; the other fields keep their values.
  const auto with = read_settings(swap(R"("autosave":false)", R"("fallbackEncoding":"Shift_JIS","autosave":true)"));
  ASSERT_TRUE(with.ok()) << with.error();
  EXPECT_EQ(with.value().fallbackEncoding, "Shift_JIS");
  // autosave comes right after the inserted key and the swap turned it from false to true, so a
  // reader that lost its place after fallbackEncoding would be noticed here.
  EXPECT_TRUE(with.value().autosave);
  EXPECT_EQ(with.value().zoom, kDefaultZoom);
}

TEST(SettingsReader, ReadsEveryValueWithoutValidatingBeyondTheRules) {
  // The eight required keys and both nested records are here, with values a stricter reader might
  // turn down: empty strings, sizes of zero, an unknown wrap mode, repeated and blank list
  // entries. The `theme` inside the unknown member has to be skipped along with it; were it taken,
  // s.theme would be `paper` below.
  const auto result = read_settings(R"({
    "theme": "", "fontFamily": "", "fontSize": 0, "tabSize": 0, "wordWrap": "sometimes",
    "autosave": true, "unknown": {"theme": "paper"},
    "github": {"connected": true, "token": "ghp_x", "username": "octo"},
    "workspace": {"rootPath": "/home/ü/w", "expandedNodes": ["/home/ü/w", "/home/ü/w/src"]},
    "recentFiles": ["/a", "", "/a"], "recentFolders": [" "]
  })");
  ASSERT_TRUE(result.ok()) << result.error();
  // Refers into result, so it is valid only as long as result lives.
  const AppSettings& s = result.value();
  EXPECT_EQ(s.theme, "");
  EXPECT_EQ(s.fontFamily, "");
  EXPECT_EQ(s.fontSize, 0);
  EXPECT_EQ(s.tabSize, 0);
  EXPECT_EQ(s.wordWrap, "sometimes");
  EXPECT_TRUE(s.autosave);
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // further macro arguments; the vector comparisons below need them for the same reason.
  EXPECT_EQ(s.github, (GitHubConnectionSettings{true, "ghp_x", "octo"}));
  // rootPath is an optional: comparing it with text is false for nullopt, so this checks presence
  // and content at once.
  EXPECT_EQ(s.workspace.rootPath, "/home/ü/w");
  EXPECT_EQ(s.workspace.expandedNodes, (std::vector<std::string>{"/home/ü/w", "/home/ü/w/src"}));
  // The recent lists are read as written; clean-up is the storage's work.
  EXPECT_EQ(s.recentFiles, (std::vector<std::string>{"/a", "", "/a"}));
  EXPECT_EQ(s.recentFolders, (std::vector<std::string>{" "}));
}

TEST(SettingsReader, ErrorsNeverQuoteTheToken) {
  // The token sits in the input of each failing read; none of the messages may repeat it.
  const std::string token = "ghp_TopSecret0123";
  // plus puts its text before the final brace of kMinimal. In the first case the token's string is
  // still open there, so that brace becomes part of the string and the text ends inside it. In the
  // others the failure comes later: just after the token, at or after a following field, or, in
  // the last, at the token itself, which stands behind a complete object.
  const std::string cases[] = {
      plus(R"("github":{"connected":true,"token":")" + token),                            // cut off inside it
      plus(R"("github":{"connected":true,"token":")" + token + "\x01\"}"),                // control character
      plus(R"("github":{"connected":true,"token":")" + token + "\\q\",\"username\":1}"),  // bad escape
      plus(R"("github":{"connected":true,"token":")" + token + R"(","username":1}})"),    // wrong type after it
      plus(R"("github":{"connected":true,"token":")" + token + R"("}})"),                 // missing username
      std::string(kMinimal) + token,                                                      // trailing text
  };
  for (const std::string& text : cases) {
    const auto result = read_settings(text);
    ASSERT_FALSE(result.ok()) << text;
    // Only the middle of the token is searched for, so a message that quotes it shortened at
    // either end is caught as well, as long as these nine letters are in it.
    EXPECT_EQ(result.error().find("TopSecret"), std::string::npos) << result.error();
  }
}

}  // namespace
}  // namespace vellix::settings
