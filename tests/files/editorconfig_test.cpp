/*
 * Checks which properties editorconfig_properties reports for a path, using small projects written
 * into a scratch folder. A table gives the .editorconfig files, the path to ask about and the full
 * list expected, and both lists are sorted before they are compared. Two shorter tests separate
 * the outcomes a caller must not confuse: success with an empty list, and an error for a path that
 * is not absolute.
 */
#include "files/editorconfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "files/scratch.h"

namespace vellix::files {
namespace {

using Properties = std::vector<std::pair<std::string, std::string>>;

// Takes a copy, so the caller's list keeps its order. Pairs sort by name and then by value;
// nothing is merged, so a property reported twice still fails the comparison.
Properties sorted(Properties properties) {
  std::sort(properties.begin(), properties.end());
  return properties;
}

// What the library makes of a project's files for one path: sections, globs, nesting, root and
// the values it derives (tab_width from indent_size, indent_size from tab_width).
TEST(Editorconfig, ThePropertiesForAPathAreTheLibrarys) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // relative path, content
    // Relative to the scratch folder. The file itself is not created, and for lib/x/y.h not even
    // its folder is: the answer depends on the path's text and the .editorconfig files.
    const char* path;
    Properties expected;
  };
  // Derived values come from the settings left after nesting. In "the nearer file wins" the outer
  // file says indent_size 2 and the inner one 4, so tab_width becomes 4, while indent_style =
  // space is still inherited from the outer file.
  const Case cases[] = {
      {"all seven properties",
       {{".editorconfig",
         "root = true\n[*.c]\nindent_style = tab\nindent_size = 8\ntab_width = 8\nend_of_line = lf\n"
         "charset = latin1\ntrim_trailing_whitespace = true\ninsert_final_newline = false\n"}},
       "main.c",
       {{"charset", "latin1"},
        {"end_of_line", "lf"},
        {"indent_size", "8"},
        {"indent_style", "tab"},
        {"insert_final_newline", "false"},
        {"tab_width", "8"},
        {"trim_trailing_whitespace", "true"}}},
      {"a section for other files does not apply",
       {{".editorconfig", "root = true\n[*.py]\nindent_size = 4\n"}},
       "main.c",
       {}},
      {"tab_width follows indent_size",
       {{".editorconfig", "root = true\n[*]\nindent_size = 4\n"}},
       "a.txt",
       {{"indent_size", "4"}, {"tab_width", "4"}}},
      {"indent_size tab takes tab_width",
       {{".editorconfig", "root = true\n[*]\nindent_style = tab\nindent_size = tab\ntab_width = 3\n"}},
       "a.txt",
       {{"indent_size", "3"}, {"indent_style", "tab"}, {"tab_width", "3"}}},
      {"the nearer file wins",
       {{".editorconfig", "root = true\n[*]\nindent_style = space\nindent_size = 2\n"},
        {"sub/.editorconfig", "[*]\nindent_size = 4\n"}},
       "sub/a.txt",
       {{"indent_size", "4"}, {"indent_style", "space"}, {"tab_width", "4"}}},
      {"root stops the search upwards",
       {{".editorconfig", "[*]\nend_of_line = crlf\n"}, {"sub/.editorconfig", "root = true\n[*]\nindent_size = 4\n"}},
       "sub/a.txt",
       {{"indent_size", "4"}, {"tab_width", "4"}}},
      {"braces and a path glob",
       {{".editorconfig", "root = true\n[{Makefile,*.mk}]\nindent_style = tab\n[lib/**.h]\nindent_size = 3\n"}},
       "lib/x/y.h",
       {{"indent_size", "3"}, {"tab_width", "3"}}},
      // indent_style = tab alone sets indent_size to "tab" (the tab width, whatever it is).
      {"Makefile by name",
       {{".editorconfig", "root = true\n[{Makefile,*.mk}]\nindent_style = tab\n"}},
       "Makefile",
       {{"indent_size", "tab"}, {"indent_style", "tab"}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Made anew for each row, so that a nested .editorconfig from one row has no part in the next.
    vellix::testing::Scratch scratch;
    // The scratch folder lies under /tmp: a root file keeps any .editorconfig above it out.
    for (const auto& [relative, content] : row.files) scratch.file(relative, content);
    auto properties = editorconfig_properties(scratch.path(row.path));
    ASSERT_TRUE(properties.ok()) << properties.error();
    // The order of the properties is left open, but an extra or missing one fails.
    EXPECT_EQ(sorted(properties.value()), sorted(row.expected));
  }
}

// A file with root = true and no section applies to nothing. That is a success with an empty list,
// not an error.
TEST(Editorconfig, NoFileMeansNoProperties) {
  vellix::testing::Scratch scratch;
  scratch.file(".editorconfig", "root = true\n");
  auto properties = editorconfig_properties(scratch.path("a.txt"));
  ASSERT_TRUE(properties.ok());
  EXPECT_TRUE(properties.value().empty());
}

TEST(Editorconfig, ARelativePathIsRefusedWithTheLibrarysMessage) {
  auto properties = editorconfig_properties("relative/a.txt");
  ASSERT_FALSE(properties.ok());
  // Just the presence of a message is checked; its wording is the library's own.
  EXPECT_FALSE(properties.error().empty());
}

}  // namespace
}  // namespace vellix::files
