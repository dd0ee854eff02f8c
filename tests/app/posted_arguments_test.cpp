// A long string the page posts apart from the other arguments reaches its command as its own text,
// not joined into JSON: every call must still read exactly as the same call in JSON would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "core/host_calls.h"
#include "files/scratch.h"

namespace vellix::app {
namespace {

using Kind = CommandReply::Kind;
using namespace std::string_literals;
using vellix::testing::Scratch;

const AppHandle kApp{"com.kestrow.tessary"};

// Puts quotes round the text and escapes nothing, so it is only right for text with no quote,
// backslash or control character; here it only wraps the scratch file's path.
std::string json_string(const std::string& text) { return "\"" + text + "\""; }

// Runs each command twice from the same start, once with the string joined into the JSON and once
// with its parts kept apart, then compares reply, file and folder. The expected values are checked
// against the posted run, and the joined run is tied to them by comparing the two, so a case
// passes only if both routes agree.
TEST(PostedArguments, ReadAsTheSameCallInJsonWould) {
  Scratch scratch;
  // All cases share this one file, which is why it is removed before each of the two runs.
  const std::string file = scratch.root() + "/out.txt";
  const std::string path = json_string(file);
  struct Case {
    const char* name;
    const char* command;
    std::string others;
    std::string key;
    std::vector<std::string> parts;  // the posted string, in the parts it arrived in
    // The kind of reply both runs must give. Text marks a successful save, whose payload is the
    // file's identity, and Value a successful write.
    Kind kind;
    std::string error;  // expected error, if any
  };
  // Literals holding a NUL need the s suffix: built from a plain char pointer, the string would
  // end at the NUL and the case would test nothing. The first case also cuts a four-byte character
  // in half, with f0 9f closing the second part and 99 82 opening the third.
  const std::vector<Case> cases = {
      {"every byte kept, across parts",
       "write_file",
       "{\"path\":" + path + "}",
       "content",
       {"\"quoted\" \\ back\\slash\r\n\t\x01"s, "\0nul \u00e9 \xf0\x9f"s, "\x99\x82 </script>"s},
       Kind::Value,
       ""},
      {"the only part",
       "save_text_file",
       "{\"path\":" + path + ",\"expected\":\"\"}",
       "content",
       {"whole"},
       Kind::Text,
       ""},
      {"an empty string", "write_file", "{\"path\":" + path + "}", "content", {""}, Kind::Value, ""},
      {"posted wins over the same key in the others",
       "write_file",
       "{\"path\":" + path + ",\"content\":\"not this\"}",
       "content",
       {"this"},
       Kind::Value,
       ""},
      {"NUL in a saved document",
       "save_text_file",
       "{\"path\":" + path + ",\"expected\":\"\"}",
       "content",
       {"a\0b"s},
       Kind::Text,
       ""},
      {"NUL in a posted path",
       "write_file",
       "{\"content\":\"x\"}",
       "path",
       {file + "\0x"s},
       Kind::Error,
       "invalid argument `path` for command `write_file`: a NUL character (U+0000) is not allowed in this string"},
      {"not UTF-8",
       "write_file",
       "{\"path\":" + path + "}",
       "content",
       {"ok", "\xff\xfe"},
       Kind::Error,
       "the arguments for command `write_file` are not a readable JSON object: The input is not valid UTF-8"},
      {"a surrogate's bytes are not UTF-8",
       "write_file",
       "{\"path\":" + path + "}",
       "content",
       {"\xed\xa0\x80"},
       Kind::Error,
       "the arguments for command `write_file` are not a readable JSON object: The input is not valid UTF-8"},
      // A save reads its parts as they come: a character split between parts still reads as one.
      {"a character split across three parts",
       "save_text_file",
       "{\"path\":" + path + ",\"expected\":\"\"}",
       "content",
       {"a\xf0"s, "\x9f"s, "\x99\x82 \xe2\x82"s, "\xac"s},
       Kind::Text,
       ""},
      {"a split character whose second half is wrong",
       "save_text_file",
       "{\"path\":" + path + ",\"expected\":\"\"}",
       "content",
       {"a\xe2\x82"s, "x"s},
       Kind::Error,
       "the arguments for command `save_text_file` are not a readable JSON object: The input is not valid UTF-8"},
      {"a text ending inside a character",
       "save_text_file",
       "{\"path\":" + path + ",\"expected\":\"\"}",
       "content",
       {"ok"s, "\xf0\x9f\x99"s},
       Kind::Error,
       "the arguments for command `save_text_file` are not a readable JSON object: The input is not valid UTF-8"},
      {"a surrogate's bytes across parts",
       "save_text_file",
       "{\"path\":" + path + ",\"expected\":\"\"}",
       "content",
       {"\xed"s, "\xa0\x80"s},
       Kind::Error,
       "the arguments for command `save_text_file` are not a readable JSON object: The input is not valid UTF-8"},
      {"a missing other argument",
       "write_file",
       "{}",
       "content",
       {"x"},
       Kind::Error,
       "invalid argument `path` for command `write_file`: missing required key `path`"},
      {"where an object is expected",
       "save_session",
       "{}",
       "session",
       {"{}"},
       Kind::Error,
       "invalid argument `session` for command `save_session`: expected an object, got a string"},
  };
  for (const Case& c : cases) {
    // Adds the case's name to each failure below, since all cases share the same checks.
    SCOPED_TRACE(c.name);
    // Once through JSON, once as posted, each from no file.
    core::PostedStringArguments as_json(c.others, c.key, c.parts);
    // Removing a file that is not there is no error, so this also works for the first case and
    // after a refused one.
    std::filesystem::remove(file);
    const CommandReply joined = dispatch_command(kApp, c.command, as_json.json());
    const bool joined_wrote = std::filesystem::exists(file);
    // Read now, because the file is removed again before the posted run and the bytes are compared
    // only at the end.
    const std::string joined_bytes = joined_wrote ? Scratch::read(file) : "";
    std::filesystem::remove(file);
    core::PostedStringArguments posted(c.others, c.key, c.parts);
    const CommandReply apart = dispatch_command(kApp, c.command, posted.command_arguments());

    EXPECT_EQ(apart.kind, c.kind);
    if (c.kind == Kind::Error) {
      // The whole message is compared, so the posted route must name the same argument, command
      // and reason as the JSON route.
      EXPECT_EQ(apart.payload, c.error);
    }
    if (c.kind != Kind::Text) {
      // Covers errors as well as plain writes: refusals must read the same word for word on both
      // routes.
      EXPECT_EQ(apart.payload, joined.payload);  // a saved file's identity differs from write to write
    }
    EXPECT_EQ(joined.kind, apart.kind);
    // For a refused call this means that neither route left a file, or that both did; the folder
    // count below then rules out extra entries such as a leftover temporary file.
    EXPECT_EQ(std::filesystem::exists(file), joined_wrote);
    // Nothing is left beside the file, written or not.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.root()), std::filesystem::directory_iterator()),
              joined_wrote ? 1 : 0);
    if (c.kind != Kind::Error) {
      std::string whole;
      // The parts are joined with nothing between them: "a\xf0", "\x9f", "\x99\x82 \xe2\x82" and
      // "\xac" give the letter a, one four-byte character, a space and one three-byte character.
      for (const std::string& part : c.parts) whole += part;
      EXPECT_EQ(Scratch::read(file), whole);
      EXPECT_EQ(joined_bytes, whole);
    }
  }
}

}  // namespace
}  // namespace vellix::app
