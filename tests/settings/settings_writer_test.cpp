/*
 * Pins the exact text that the settings writer produces, in its two forms. settings_file_text
 * gives the indented file with the GitHub token blanked, while to_json gives one compact line that
 * keeps it. The early tests compare whole strings, so a change in key order, spacing or escaping
 * fails them. The last test feeds both forms through read_settings and expects the record back,
 * less the token for the file form.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/app_settings.h"

namespace vellix::settings {
namespace {

// Also the base that the zoom and fallback tests edit, so it must keep ending in an empty
// recentFolders list, a newline and the closing brace, with no newline after it.
constexpr std::string_view kDefaultFile =
    "{\n"
    "  \"theme\": \"ember\",\n"
    "  \"fontFamily\": \"JetBrains Mono\",\n"
    "  \"fontSize\": 14,\n"
    "  \"tabSize\": 2,\n"
    "  \"wordWrap\": \"off\",\n"
    "  \"autosave\": false,\n"
    "  \"github\": {\n"
    "    \"connected\": false,\n"
    "    \"token\": \"\",\n"
    "    \"username\": \"\"\n"
    "  },\n"
    "  \"workspace\": {\n"
    "    \"rootPath\": null,\n"
    "    \"expandedNodes\": []\n"
    "  },\n"
    "  \"recentFiles\": [],\n"
    "  \"recentFolders\": []\n"
    "}";

// A record that exercises every kind of value the writer lays out.
AppSettings busy_record() {
  AppSettings s;
  s.theme = "paper";
  s.fontFamily = "Fira Code «ligatures»";
  // 65535 and 255 are the largest values that 16 and 8 unsigned bits can hold; both must come out
  // as plain decimal numbers.
  s.fontSize = 65535;
  s.tabSize = 255;
  s.wordWrap = "on";
  s.autosave = true;
  // The token is set on purpose: the file text must show it empty while connected and username are
  // still written.
  s.github = {true, "ghp_secret", "octo-cat"};
  s.workspace.rootPath = "/home/zoë/проект";
  s.workspace.expandedNodes = {"/home/zoë/проект"};
  // The second path holds quotes, a backslash and a tab, which must be escaped, while the
  // non-ASCII letters in the first are written as they are.
  s.recentFiles = {"/home/zoë/проект/日本.txt", "/tmp/a \"quoted\"\\name\t.md"};
  return s;
}

TEST(SettingsWriter, DefaultRecordIsTheNineteenLineFile) { EXPECT_EQ(settings_file_text(AppSettings{}), kDefaultFile); }

TEST(SettingsWriter, ListsNestedRecordsAndTextAreLaidOutExactly) {
  EXPECT_EQ(settings_file_text(busy_record()),
            "{\n"
            "  \"theme\": \"paper\",\n"
            "  \"fontFamily\": \"Fira Code «ligatures»\",\n"
            "  \"fontSize\": 65535,\n"
            "  \"tabSize\": 255,\n"
            "  \"wordWrap\": \"on\",\n"
            "  \"autosave\": true,\n"
            "  \"github\": {\n"
            "    \"connected\": true,\n"
            "    \"token\": \"\",\n"
            "    \"username\": \"octo-cat\"\n"
            "  },\n"
            "  \"workspace\": {\n"
            "    \"rootPath\": \"/home/zoë/проект\",\n"
            "    \"expandedNodes\": [\n"
            "      \"/home/zoë/проект\"\n"
            "    ]\n"
            "  },\n"
            "  \"recentFiles\": [\n"
            "    \"/home/zoë/проект/日本.txt\",\n"
            "    \"/tmp/a \\\"quoted\\\"\\\\name\\t.md\"\n"
            "  ],\n"
            "  \"recentFolders\": []\n"
            "}");
}

TEST(SettingsWriter, ZoomIsWrittenLastAndOnlyWhenNotTheDefault) {
  AppSettings zoomed;
  zoomed.zoom = 125;
  std::string expected(kDefaultFile);
  // rfind picks the list that closes the record, and the 4 characters replaced are both brackets,
  // the newline and the brace. The list thus gains a comma and the new key follows it.
  expected.replace(expected.rfind("[]\n}"), 4, "[],\n  \"zoom\": 125\n}");
  EXPECT_EQ(settings_file_text(zoomed), expected);
  EXPECT_NE(to_json(zoomed).find(R"("recentFolders":[],"zoom":125})"), std::string::npos) << to_json(zoomed);
}

TEST(SettingsWriter, FallbackEncodingIsWrittenLastAndOnlyWhenSet) {
  AppSettings chosen;
  chosen.fallbackEncoding = "windows-1251";
  std::string expected(kDefaultFile);
  expected.replace(expected.rfind("[]\n}"), 4, "[],\n  \"fallbackEncoding\": \"windows-1251\"\n}");
  EXPECT_EQ(settings_file_text(chosen), expected);
  EXPECT_NE(to_json(chosen).find(R"("recentFolders":[],"fallbackEncoding":"windows-1251"})"), std::string::npos)
      << to_json(chosen);

  // Set after fallbackEncoding yet expected before it: the output order is fixed, whatever order
  // the fields were assigned in.
  chosen.zoom = 90;
  EXPECT_NE(settings_file_text(chosen).find("\"zoom\": 90,\n  \"fallbackEncoding\": \"windows-1251\"\n}"),
            std::string::npos)
      << settings_file_text(chosen);
}

TEST(SettingsWriter, BridgeFormIsCompactAndCarriesTheToken) {
  AppSettings s;
  s.github.token = "ghp_secret";
  s.recentFiles = {"/a/ü"};
  EXPECT_EQ(to_json(s),
            R"({"theme":"ember","fontFamily":"JetBrains Mono","fontSize":14,"tabSize":2,"wordWrap":"off",)"
            R"("autosave":false,"github":{"connected":false,"token":"ghp_secret","username":""},)"
            R"("workspace":{"rootPath":null,"expandedNodes":[]},"recentFiles":["/a/ü"],"recentFolders":[]})");
}

TEST(SettingsWriter, BothFormsReadBackToTheSameRecord) {
  AppSettings record = busy_record();
  // Both optional keys need non-default values here, or they would be left out and never read
  // back.
  record.zoom = 300;
  record.fallbackEncoding = "ISO-8859-15";

  const auto from_bridge = read_settings(to_json(record));
  ASSERT_TRUE(from_bridge.ok()) << from_bridge.error();
  EXPECT_EQ(from_bridge.value(), record);

  AppSettings without_token = record;
  without_token.github.token.clear();
  const auto from_file = read_settings(settings_file_text(record));
  ASSERT_TRUE(from_file.ok()) << from_file.error();
  EXPECT_EQ(from_file.value(), without_token);
}

}  // namespace
}  // namespace vellix::settings
