// Keyboard accelerators of the menu bar, read from their text form ("Cmd+Shift+O", "Ctrl+Space")
// into a toolkit-neutral record that each platform backend turns into its own key equivalent.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vellix::app {

enum Modifier : unsigned {
  kCommand = 1u << 0,  // "Cmd"
  kControl = 1u << 1,  // "Ctrl"
  kAlt = 1u << 2,      // "Alt" (Option)
  kShift = 1u << 3,    // "Shift"
};

enum class KeyKind { Character, Up, Down, Left, Right, PageUp, PageDown, Space, Function };

struct Accelerator {
  unsigned modifiers = 0;  // Modifier bits
  KeyKind kind = KeyKind::Character;
  char character = 0;       // Character: 'A'..'Z' (always upper case), ',', '/', '[' or ']'
  int function_number = 0;  // Function: 1..12 for F1..F12

  bool operator==(const Accelerator&) const = default;
};

// Reads "Mod+Mod+Key": any of the modifiers "Cmd", "Ctrl", "Alt", "Shift", each at most once and
// in any order, then exactly one key: a letter, ",", "/", "[", "]", "Up", "Down", "Left", "Right",
// "PageUp", "PageDown", "Space" or "F1".."F12". Anything else (empty tokens, unknown or repeated tokens, a missing key,
// blanks) is an error naming the text.
Result<Accelerator> parse_accelerator(std::string_view text);

// The canonical text of an accelerator, modifiers in the order Ctrl, Cmd, Alt, Shift. Used in
// messages and to compare keys.
std::string accelerator_text(const Accelerator& accelerator);

// On Linux there is no Command key: "Cmd" means Control, so "Ctrl+Cmd+Up" is Control+Up.
Accelerator fold_command_into_control(Accelerator accelerator);

}  // namespace vellix::app
