/*
 * Turns accelerator text into an Accelerator record and back. parse_accelerator cuts the text at
 * each '+', matches every token but the last against kModifiers and hands the last to read_key; a
 * token that fits neither ends the parse with an error built by unreadable. accelerator_text
 * writes the record in one fixed order, so differently ordered spellings of the same keys give the
 * same text. fold_command_into_control works on the finished record.
 */
#include "app/accelerator.h"

#include <array>

namespace vellix::app {

namespace {

struct NamedModifier {
  std::string_view name;
  Modifier bit;
};

// Names are matched exactly, including case: "Shift" is known, "shift" is an unknown modifier.
constexpr std::array<NamedModifier, 4> kModifiers{{
    {"Cmd", kCommand},
    {"Ctrl", kControl},
    {"Alt", kAlt},
    {"Shift", kShift},
}};

struct NamedKey {
  std::string_view name;
  KeyKind kind;
};

constexpr std::array<NamedKey, 7> kNamedKeys{{
    {"Up", KeyKind::Up},
    {"Down", KeyKind::Down},
    {"Left", KeyKind::Left},
    {"Right", KeyKind::Right},
    {"PageUp", KeyKind::PageUp},
    {"PageDown", KeyKind::PageDown},
    {"Space", KeyKind::Space},
}};

Failure unreadable(std::string_view text, const std::string& problem) {
  return fail("unreadable accelerator \"" + std::string(text) + "\": " + problem);
}

// The key token: one character or a key name.
bool read_key(std::string_view token, Accelerator& out) {
  // Single characters are settled here, so "F" alone is the letter and not a function key. Each
  // branch sets just the fields its kind uses; the others keep their defaults, which the record's
  // field-by-field comparison relies on.
  if (token.size() == 1) {
    const char c = token[0];
    if (c >= 'A' && c <= 'Z') {
      out.kind = KeyKind::Character;
      out.character = c;
      return true;
    }
    if (c >= 'a' && c <= 'z') {
      out.kind = KeyKind::Character;
      // Folding to upper case makes "Cmd+o" and "Cmd+O" equal records.
      out.character = static_cast<char>(c - 'a' + 'A');
      return true;
    }
    if (c == ',' || c == '/' || c == '[' || c == ']' || c == '=' || c == '-' || (c >= '0' && c <= '9')) {
      out.kind = KeyKind::Character;
      out.character = c;
      return true;
    }
    return false;
  }
  for (const auto& named : kNamedKeys) {
    if (token == named.name) {
      out.kind = named.kind;
      return true;
    }
  }
  // F1..F12, without leading zeros.
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'F' && token[1] >= '1' && token[1] <= '9') {
    // "F12" gives 1 * 10 + 2 = 12, while "F13" gives 13 and is refused below. "F0" and "F01" do
    // not get this far, because the first digit must be 1 to 9.
    int number = token[1] - '0';
    if (token.size() == 3) {
      if (token[2] < '0' || token[2] > '9') return false;
      number = number * 10 + (token[2] - '0');
    }
    if (number > 12) return false;
    out.kind = KeyKind::Function;
    out.function_number = number;
    return true;
  }
  return false;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  if (text.empty()) return unreadable(text, "empty text");
  Accelerator result;
  std::size_t start = 0;
  // Each pass either returns or moves start past a '+', so the loop ends. After a trailing '+',
  // start equals the text's length and the last token is empty, which is an error; for the same
  // reason '+' itself cannot be a key.
  while (true) {
    const std::size_t plus = text.find('+', start);
    const std::string_view token =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    const bool last = plus == std::string_view::npos;
    if (token.empty()) return unreadable(text, "empty token");
    if (last) {
      if (!read_key(token, result)) {
        // The parse has failed already; this loop just picks the clearer message for text such as
        // "Cmd+Shift", whose last token is a modifier.
        for (const auto& modifier : kModifiers) {
          if (token == modifier.name) return unreadable(text, "no key after the modifiers");
        }
        return unreadable(text, "unknown key \"" + std::string(token) + "\"");
      }
      return result;
    }
    bool known = false;
    for (const auto& modifier : kModifiers) {
      if (token != modifier.name) continue;
      // The bits gathered so far double as the record of which modifiers were seen.
      if (result.modifiers & modifier.bit)
        return unreadable(text, "modifier \"" + std::string(token) + "\" given twice");
      result.modifiers |= modifier.bit;
      known = true;
      break;
    }
    if (!known) return unreadable(text, "unknown modifier \"" + std::string(token) + "\"");
    start = plus + 1;
  }
}

// "Shift+Cmd+o" parses and comes back as "Cmd+Shift+O".
std::string accelerator_text(const Accelerator& accelerator) {
  std::string out;
  if (accelerator.modifiers & kControl) out += "Ctrl+";
  if (accelerator.modifiers & kCommand) out += "Cmd+";
  if (accelerator.modifiers & kAlt) out += "Alt+";
  if (accelerator.modifiers & kShift) out += "Shift+";
  switch (accelerator.kind) {
    case KeyKind::Character: out += accelerator.character; break;
    case KeyKind::Up: out += "Up"; break;
    case KeyKind::Down: out += "Down"; break;
    case KeyKind::Left: out += "Left"; break;
    case KeyKind::Right: out += "Right"; break;
    case KeyKind::PageUp: out += "PageUp"; break;
    case KeyKind::PageDown: out += "PageDown"; break;
    case KeyKind::Space: out += "Space"; break;
    case KeyKind::Function:
      out += 'F';
      out += std::to_string(accelerator.function_number);
      break;
  }
  return out;
}

Accelerator fold_command_into_control(Accelerator accelerator) {
  if (accelerator.modifiers & kCommand) {
    // Clearing one bit and setting the other merges the two keys: Cmd with Ctrl, binary 0011,
    // becomes 0010. Accelerators that differed just in Cmd against Ctrl are equal afterwards.
    accelerator.modifiers = (accelerator.modifiers & ~static_cast<unsigned>(kCommand)) | kControl;
  }
  return accelerator;
}

}  // namespace vellix::app
