/*
 * Checks how key texts such as "Cmd+Shift+O" are read and written. parse_accelerator gives an
 * Accelerator or an error, accelerator_text turns one back into text, and
 * fold_command_into_control replaces Command by Control for Linux. The small builders set the
 * expected fields by hand, so the parser is not measured against its own output.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/accelerator.h"

namespace vellix::app {
namespace {

// Letters are expected in upper case: "Cmd+g" has to give the same value as "Cmd+G".
Accelerator character(unsigned modifiers, char c) {
  Accelerator a;
  a.modifiers = modifiers;
  a.kind = KeyKind::Character;
  a.character = c;
  return a;
}

// For keys known by their kind alone. The character and the function number keep their defaults.
Accelerator named(unsigned modifiers, KeyKind kind) {
  Accelerator a;
  a.modifiers = modifiers;
  a.kind = kind;
  return a;
}

Accelerator function(unsigned modifiers, int number) {
  Accelerator a = named(modifiers, KeyKind::Function);
  a.function_number = number;
  return a;
}

struct ValidCase {
  const char* text;
  Accelerator expected;
};

TEST(MenuAccelerator, ReadsEveryFormTheMenuUses) {
  // Modifiers are bits joined with |, so their order in the text is lost: "Shift+Alt+Ctrl+Cmd+Z"
  // gives the same value as any other order. A 0 stands for no modifier, which F3 and Space show
  // to be allowed.
  const ValidCase cases[] = {
      {"Cmd+N", character(kCommand, 'N')},
      {"Cmd+Shift+O", character(kCommand | kShift, 'O')},
      {"Cmd+,", character(kCommand, ',')},
      {"Cmd+/", character(kCommand, '/')},
      {"Cmd+Alt+/", character(kCommand | kAlt, '/')},
      {"Cmd+]", character(kCommand, ']')},
      {"Cmd+[", character(kCommand, '[')},
      {"Ctrl+Shift+K", character(kControl | kShift, 'K')},
      {"Ctrl+Cmd+Up", named(kControl | kCommand, KeyKind::Up)},
      {"Ctrl+Cmd+Down", named(kControl | kCommand, KeyKind::Down)},
      {"Cmd+Alt+Left", named(kCommand | kAlt, KeyKind::Left)},
      {"Cmd+Alt+Right", named(kCommand | kAlt, KeyKind::Right)},
      {"Ctrl+Space", named(kControl, KeyKind::Space)},
      {"Ctrl+PageUp", named(kControl, KeyKind::PageUp)},
      {"Ctrl+PageDown", named(kControl, KeyKind::PageDown)},
      {"Ctrl+Cmd+F", character(kControl | kCommand, 'F')},
      {"Shift+Alt+Ctrl+Cmd+Z", character(kControl | kCommand | kAlt | kShift, 'Z')},
      {"Cmd+g", character(kCommand, 'G')},
      {"F3", function(0, 3)},
      {"F11", function(0, 11)},
      {"Shift+F12", function(kShift, 12)},
      {"Space", named(0, KeyKind::Space)},
      {"Cmd+=", character(kCommand, '=')},
      {"Cmd+-", character(kCommand, '-')},
      {"Cmd+0", character(kCommand, '0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator(c.text);
    // Stops here on an error, because value() below is meaningful only for a parsed text.
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), c.expected) << accelerator_text(parsed.value());
  }
}

TEST(MenuAccelerator, RefusesUnreadableTextsNamingThem) {
  // The last rows mark the limits of the function keys: F0 and F13 lie just outside the range, and
  // F01 is refused for its leading zero although its number would be 1.
  const char* cases[] = {
      "",           // nothing
      "Cmd",        // modifier without key
      "Cmd+Shift",  // modifiers only
      "Cmd+",       // empty key
      "+S",         // empty modifier
      "Cmd++S",     // empty token in the middle
      "Cmd+Cmd+S",  // repeated modifier
      "Cmd+Enter",  // key outside the set
      "Cmd+.",      // punctuation outside the set
      "Cmd+SS",     // two letters
      "S+Cmd",      // key before a modifier
      "Command+S",  // unknown modifier name
      "cmd+S",      // modifier names are case-sensitive
      "Cmd + S",    // blanks
      "Cmd+S ",     // trailing blank
      "Cmd+F0",
      "Cmd+F13",
      "Cmd+F01",
      "Cmd+Up+Down",  // two keys
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed.ok());
    // The quotes are part of the search, so the message has to show where the text begins and
    // ends. Without them "Cmd+S " with its trailing blank could not be told from "Cmd+S".
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    EXPECT_NE(parsed.error().find(quoted), std::string::npos) << parsed.error();
    // The error has to stay on one line.
    EXPECT_EQ(parsed.error().find('\n'), std::string::npos);
  }
}

TEST(MenuAccelerator, CommandBecomesControlOnLinux) {
  struct Case {
    const char* text;
    const char* linux_text;
  };
  // Folding touches Command only. Alt and Shift stay, a Control that is already there is not
  // doubled, and a key without modifiers such as F11 comes out unchanged.
  const Case cases[] = {
      {"Cmd+S", "Ctrl+S"},         {"Ctrl+Cmd+Up", "Ctrl+Up"},  // both modifiers are the same key on Linux
      {"Cmd+Alt+/", "Ctrl+Alt+/"}, {"Ctrl+Space", "Ctrl+Space"}, {"Cmd+Shift+O", "Ctrl+Shift+O"}, {"F11", "F11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(accelerator_text(fold_command_into_control(parsed.value())), c.linux_text);
  }
}

}  // namespace
}  // namespace vellix::app
