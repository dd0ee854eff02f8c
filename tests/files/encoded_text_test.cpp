/*
 * Checks that bytes in many encodings open as the right UTF-8 text and go back to the same bytes.
 * Decoding yields the text, the encoding's name, what decided it and whether a mark was there;
 * saving needs just the text and that name, besides the path and the file's identity. The tests
 * work partly through files, with read_encoded_file and save_encoded_file, and partly in memory,
 * with decode_text and encode_text. The rest fix the order in which an encoding is decided and the
 * cases that must be refused without changing the file.
 */
#include "files/encoded_text.h"

#include <gtest/gtest.h>

#include <string>

#include "files/file_identity.h"
#include "files/scratch.h"

namespace vellix::files {
namespace {

// The exact message shown for a file refused as binary.
const std::string kBinary = "This looks like a binary file, so Vellix Editor skipped opening it.";

// One file and all that opening it must report. The same row serves both directions: bytes to text
// on opening, text to bytes on saving.
struct RoundTrip {
  const char* name;
  // The name as decoding reports it, which is also the name that saving accepts.
  const char* encoding;
  // In this table "bom" when a mark settled it and "detector" when the content had to be judged.
  const char* decided_by;
  std::string text;   // as the editor holds it: UTF-8, a byte order mark as U+FEFF
  // Lengths are passed because UTF-16 and UTF-32 text is full of zero bytes, at which a plain
  // literal would end. They can be checked by hand: the two-line sample has 57 characters, so
  // UTF-16 takes 114 bytes, or 116 with its mark, and UTF-32 with a mark takes 58 times 4, or 232.
  std::string bytes;  // the file, as another program wrote it
};

// Each file opens as the text it holds and, untouched, saves to the very bytes it was read from.
const RoundTrip kRoundTrips[] = {
    {"Latin-1", "ISO-8859-1", "detector",
     "Café déjà vu: naïve façade, señor, über Größe, À bientôt. Ça coûte très cher.\n",
     std::string("\x43\x61\x66\xE9\x20\x64\xE9\x6A\xE0\x20\x76\x75\x3A\x20\x6E\x61\xEF\x76\x65\x20\x66\x61\xE7\x61"
                 "\x64\x65\x2C\x20\x73\x65\xF1\x6F\x72\x2C\x20\xFC\x62\x65\x72\x20\x47\x72\xF6\xDF\x65\x2C\x20\xC0"
                 "\x20\x62\x69\x65\x6E\x74\xF4\x74\x2E\x20\xC7\x61\x20\x63\x6F\xFB\x74\x65\x20\x74\x72\xE8\x73\x20"
                 "\x63\x68\x65\x72\x2E\x0A",
                 78)},
    {"Windows-1252", "windows-1252", "detector", "“Quoted” text costs 5 € – a ‘little’ dash… Œuvre, naïve café.\n",
     std::string("\x93\x51\x75\x6F\x74\x65\x64\x94\x20\x74\x65\x78\x74\x20\x63\x6F\x73\x74\x73\x20\x35\x20\x80\x20"
                 "\x96\x20\x61\x20\x91\x6C\x69\x74\x74\x6C\x65\x92\x20\x64\x61\x73\x68\x85\x20\x8C\x75\x76\x72\x65"
                 "\x2C\x20\x6E\x61\xEF\x76\x65\x20\x63\x61\x66\xE9\x2E\x0A",
                 62)},
    {"UTF-16 LE with a mark", "UTF-16LE", "bom",
     "\xEF\xBB\xBF"
     "Plain text in UTF-16, with an accent: café.\nSecond line.\n",
     std::string("\xFF\xFE\x50\x00\x6C\x00\x61\x00\x69\x00\x6E\x00\x20\x00\x74\x00\x65\x00\x78\x00\x74\x00\x20\x00"
                 "\x69\x00\x6E\x00\x20\x00\x55\x00\x54\x00\x46\x00\x2D\x00\x31\x00\x36\x00\x2C\x00\x20\x00\x77\x00"
                 "\x69\x00\x74\x00\x68\x00\x20\x00\x61\x00\x6E\x00\x20\x00\x61\x00\x63\x00\x63\x00\x65\x00\x6E\x00"
                 "\x74\x00\x3A\x00\x20\x00\x63\x00\x61\x00\x66\x00\xE9\x00\x2E\x00\x0A\x00\x53\x00\x65\x00\x63\x00"
                 "\x6F\x00\x6E\x00\x64\x00\x20\x00\x6C\x00\x69\x00\x6E\x00\x65\x00\x2E\x00\x0A\x00",
                 116)},
    {"UTF-16 BE with a mark", "UTF-16BE", "bom",
     "\xEF\xBB\xBF"
     "Plain text in UTF-16, with an accent: café.\nSecond line.\n",
     std::string("\xFE\xFF\x00\x50\x00\x6C\x00\x61\x00\x69\x00\x6E\x00\x20\x00\x74\x00\x65\x00\x78\x00\x74\x00\x20"
                 "\x00\x69\x00\x6E\x00\x20\x00\x55\x00\x54\x00\x46\x00\x2D\x00\x31\x00\x36\x00\x2C\x00\x20\x00\x77"
                 "\x00\x69\x00\x74\x00\x68\x00\x20\x00\x61\x00\x6E\x00\x20\x00\x61\x00\x63\x00\x63\x00\x65\x00\x6E"
                 "\x00\x74\x00\x3A\x00\x20\x00\x63\x00\x61\x00\x66\x00\xE9\x00\x2E\x00\x0A\x00\x53\x00\x65\x00\x63"
                 "\x00\x6F\x00\x6E\x00\x64\x00\x20\x00\x6C\x00\x69\x00\x6E\x00\x65\x00\x2E\x00\x0A",
                 116)},
    {"UTF-16 LE without a mark", "UTF-16LE", "detector", "Plain text in UTF-16, with an accent: café.\nSecond line.\n",
     std::string("\x50\x00\x6C\x00\x61\x00\x69\x00\x6E\x00\x20\x00\x74\x00\x65\x00\x78\x00\x74\x00\x20\x00\x69\x00"
                 "\x6E\x00\x20\x00\x55\x00\x54\x00\x46\x00\x2D\x00\x31\x00\x36\x00\x2C\x00\x20\x00\x77\x00\x69\x00"
                 "\x74\x00\x68\x00\x20\x00\x61\x00\x6E\x00\x20\x00\x61\x00\x63\x00\x63\x00\x65\x00\x6E\x00\x74\x00"
                 "\x3A\x00\x20\x00\x63\x00\x61\x00\x66\x00\xE9\x00\x2E\x00\x0A\x00\x53\x00\x65\x00\x63\x00\x6F\x00"
                 "\x6E\x00\x64\x00\x20\x00\x6C\x00\x69\x00\x6E\x00\x65\x00\x2E\x00\x0A\x00",
                 114)},
    {"UTF-16 BE without a mark", "UTF-16BE", "detector", "Plain text in UTF-16, with an accent: café.\nSecond line.\n",
     std::string("\x00\x50\x00\x6C\x00\x61\x00\x69\x00\x6E\x00\x20\x00\x74\x00\x65\x00\x78\x00\x74\x00\x20\x00\x69"
                 "\x00\x6E\x00\x20\x00\x55\x00\x54\x00\x46\x00\x2D\x00\x31\x00\x36\x00\x2C\x00\x20\x00\x77\x00\x69"
                 "\x00\x74\x00\x68\x00\x20\x00\x61\x00\x6E\x00\x20\x00\x61\x00\x63\x00\x63\x00\x65\x00\x6E\x00\x74"
                 "\x00\x3A\x00\x20\x00\x63\x00\x61\x00\x66\x00\xE9\x00\x2E\x00\x0A\x00\x53\x00\x65\x00\x63\x00\x6F"
                 "\x00\x6E\x00\x64\x00\x20\x00\x6C\x00\x69\x00\x6E\x00\x65\x00\x2E\x00\x0A",
                 114)},
    {"Shift-JIS", "Shift_JIS", "detector",
     "日本語のテキストです。これはシフトJISで書かれたファイルです。東京、大阪、京都。\n",
     std::string("\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x82\xC5\x82\xB7\x81\x42\x82\xB1"
                 "\x82\xEA\x82\xCD\x83\x56\x83\x74\x83\x67\x4A\x49\x53\x82\xC5\x8F\x91\x82\xA9\x82\xEA\x82\xBD\x83"
                 "\x74\x83\x40\x83\x43\x83\x8B\x82\xC5\x82\xB7\x81\x42\x93\x8C\x8B\x9E\x81\x41\x91\xE5\x8D\xE3\x81"
                 "\x41\x8B\x9E\x93\x73\x81\x42\x0A",
                 80)},
    {"GB18030", "GB18030", "detector", "这是一个中文文本文件。我们用国标编码保存它。北京、上海、广州都是大城市。\n",
     std::string("\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE\xCE\xC4\xBC\xFE\xA1\xA3\xCE\xD2"
                 "\xC3\xC7\xD3\xC3\xB9\xFA\xB1\xEA\xB1\xE0\xC2\xEB\xB1\xA3\xB4\xE6\xCB\xFC\xA1\xA3\xB1\xB1\xBE\xA9"
                 "\xA1\xA2\xC9\xCF\xBA\xA3\xA1\xA2\xB9\xE3\xD6\xDD\xB6\xBC\xCA\xC7\xB4\xF3\xB3\xC7\xCA\xD0\xA1\xA3"
                 "\x0A",
                 73)},
    {"KOI8-R", "KOI8-R", "detector", "Это русский текст в кодировке КОИ-8. Москва, Санкт-Петербург, Новосибирск.\n",
     std::string("\xFC\xD4\xCF\x20\xD2\xD5\xD3\xD3\xCB\xC9\xCA\x20\xD4\xC5\xCB\xD3\xD4\x20\xD7\x20\xCB\xCF\xC4\xC9"
                 "\xD2\xCF\xD7\xCB\xC5\x20\xEB\xEF\xE9\x2D\x38\x2E\x20\xED\xCF\xD3\xCB\xD7\xC1\x2C\x20\xF3\xC1\xCE"
                 "\xCB\xD4\x2D\xF0\xC5\xD4\xC5\xD2\xC2\xD5\xD2\xC7\x2C\x20\xEE\xCF\xD7\xCF\xD3\xC9\xC2\xC9\xD2\xD3"
                 "\xCB\x2E\x0A",
                 75)},
    {"UTF-8 with a mark", "UTF-8", "bom",
     "\xEF\xBB\xBF"
     "Plain text in UTF-16, with an accent: café.\nSecond line.\n",
     std::string("\xEF\xBB\xBF\x50\x6C\x61\x69\x6E\x20\x74\x65\x78\x74\x20\x69\x6E\x20\x55\x54\x46\x2D\x31\x36\x2C"
                 "\x20\x77\x69\x74\x68\x20\x61\x6E\x20\x61\x63\x63\x65\x6E\x74\x3A\x20\x63\x61\x66\xC3\xA9\x2E\x0A"
                 "\x53\x65\x63\x6F\x6E\x64\x20\x6C\x69\x6E\x65\x2E\x0A",
                 61)},
    {"UTF-32 LE with a mark", "UTF-32LE", "bom",
     "\xEF\xBB\xBF"
     "Plain text in UTF-16, with an accent: café.\nSecond line.\n",
     std::string("\xFF\xFE\x00\x00\x50\x00\x00\x00\x6C\x00\x00\x00\x61\x00\x00\x00\x69\x00\x00\x00\x6E\x00\x00\x00"
                 "\x20\x00\x00\x00\x74\x00\x00\x00\x65\x00\x00\x00\x78\x00\x00\x00\x74\x00\x00\x00\x20\x00\x00\x00"
                 "\x69\x00\x00\x00\x6E\x00\x00\x00\x20\x00\x00\x00\x55\x00\x00\x00\x54\x00\x00\x00\x46\x00\x00\x00"
                 "\x2D\x00\x00\x00\x31\x00\x00\x00\x36\x00\x00\x00\x2C\x00\x00\x00\x20\x00\x00\x00\x77\x00\x00\x00"
                 "\x69\x00\x00\x00\x74\x00\x00\x00\x68\x00\x00\x00\x20\x00\x00\x00\x61\x00\x00\x00\x6E\x00\x00\x00"
                 "\x20\x00\x00\x00\x61\x00\x00\x00\x63\x00\x00\x00\x63\x00\x00\x00\x65\x00\x00\x00\x6E\x00\x00\x00"
                 "\x74\x00\x00\x00\x3A\x00\x00\x00\x20\x00\x00\x00\x63\x00\x00\x00\x61\x00\x00\x00\x66\x00\x00\x00"
                 "\xE9\x00\x00\x00\x2E\x00\x00\x00\x0A\x00\x00\x00\x53\x00\x00\x00\x65\x00\x00\x00\x63\x00\x00\x00"
                 "\x6F\x00\x00\x00\x6E\x00\x00\x00\x64\x00\x00\x00\x20\x00\x00\x00\x6C\x00\x00\x00\x69\x00\x00\x00"
                 "\x6E\x00\x00\x00\x65\x00\x00\x00\x2E\x00\x00\x00\x0A\x00\x00\x00",
                 232)},
};

// Opening and saving are tested as a pair, since a user who changes nothing must not find the file
// altered. An error in either direction shows in the last comparison, even if the text looked
// right.
TEST(EncodedText, EachEncodingOpensAsItsTextAndSavesToTheSameBytes) {
  vellix::testing::Scratch scratch;
  for (const RoundTrip& row : kRoundTrips) {
    SCOPED_TRACE(row.name);
    const std::string path = scratch.file("round-trip", row.bytes);
    auto decoded = read_encoded_file(path, "", "");
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value().encoding, row.encoding);
    EXPECT_EQ(decoded.value().decided_by, row.decided_by);
    EXPECT_EQ(decoded.value().text, row.text);
    // The mark is reported twice, as the flag and as U+FEFF at the start of the text. In the text
    // it has its UTF-8 form, EF BB BF, even when the file held FF FE.
    EXPECT_EQ(decoded.value().bom, std::string(row.text).starts_with("\xEF\xBB\xBF"));

    // Taken while the file still holds the bytes just read, because the save is given the identity
    // of the file it is to replace.
    auto identity = file_identity(path);
    ASSERT_TRUE(identity.ok());
    // Saves under the encoding that was reported, as an editor would. The flag for the mark is not
    // passed on: U+FEFF at the front of the text is what brings the mark back, so stripping it
    // from the text would lose it from the file.
    auto saved = save_encoded_file(path, decoded.value().text, identity.value(), decoded.value().encoding);
    ASSERT_TRUE(saved.ok()) << saved.error();
    // Compares the whole file, so a mark added to one of the UTF-16 files without a mark would
    // fail here.
    EXPECT_EQ(scratch.read(path), row.bytes);
  }
}

// The rows put the deciders against each other: a mark beats valid UTF-8, which beats the
// project's charset, then the detector, and last the fallback. Swapping two of these steps would
// change the encoding of files that people already have.
TEST(EncodedText, OpeningDecidesInOrderMarkUtf8EditorconfigDetectorFallback) {
  struct Case {
    const char* name;
    std::string bytes;
    // The charset as a project would write it. Decoding reports its own name for it: "latin1"
    // comes back as "ISO-8859-1".
    const char* configured;
    // Has a say only when nothing before it decided, as with the short "caf\xE9" text, which opens
    // as ISO-8859-15 when that is chosen.
    const char* fallback;
    const char* encoding;
    const char* decided_by;
  };
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // "a" after \xE7 would become part of the escape. The text is not valid UTF-8, since \xE9 is
  // followed by a space, so the later deciders get their turn. Its 47 bytes are an odd number,
  // which rules out UTF-16 in the row whose charset does not fit.
  const std::string latin1 =
      "Caf\xE9 d\xE9j\xE0 vu: na\xEFve fa\xE7"
      "ade, se\xF1or, \xFC"
      "ber Gr\xF6\xDF"
      "e.\n";
  const Case cases[] = {
      // A mark wins over a charset that says otherwise.
      {"mark over editorconfig",
       std::string("\xFF\xFE"
                   "a\0b\0",
                   6),
       "latin1", "", "UTF-16LE", "bom"},
      // Valid UTF-8 stays UTF-8 whatever the project says.
      {"UTF-8 over editorconfig", "caf\xC3\xA9\n", "latin1", "", "UTF-8", "utf8"},
      {"editorconfig over the detector", latin1, "latin1", "", "ISO-8859-1", "editorconfig"},
      // A charset the bytes are not in is passed over.
      {"editorconfig that does not fit", latin1, "utf-16be", "", "ISO-8859-1", "detector"},
      // Too short for the detector to be sure: the chosen fallback, else Windows-1252.
      {"short text, default", "caf\xE9\n", "", "", "windows-1252", "default"},
      {"short text, chosen fallback", "caf\xE9\n", "", "ISO-8859-15", "ISO-8859-15", "default"},
      // Short texts: the detector scores a Latin-1 text as Latin-2, a Czech one highest as EBCDIC
      // Arabic, and a Russian Windows-1251 one low.
      {"Latin-1 scored as Latin-2",
       std::string("\x4F\x6E\x6C\x79\x20\x4C\x61\x74\x69\x6E\x2D\x31\x20\x68\x65\x72\x65\x3A\x20\x63\x61\x66\xE9\x2C"
                   "\x20\x63\x72\xE8\x6D\x65\x2C\x20\x6E\x61\xEF\x76\x65\x2C\x20\x64\xE9\x6A\xE0\x2E\x0A"),
       "", "", "ISO-8859-1", "detector"},
      {"never EBCDIC",
       std::string("\x50\xF8\xED\x6C\x69\xB9\x20\xBE\x6C\x75\xBB\x6F\x75\xE8\x6B\xFD\x20\x6B\xF9\xF2\x2E\x0A"), "", "",
       "ISO-8859-1", "detector"},
      {"short Windows-1251",
       std::string("\xDD\xF2\xEE\x20\xF0\xF3\xF1\xF1\xEA\xE8\xE9\x20\xF2\xE5\xEA\xF1\xF2\x20\xE2\x20\xEA\xEE\xE4\xE8"
                   "\xF0\xEE\xE2\xEA\xE5\x20\x57\x69\x6E\x64\x6F\x77\x73\x2E\x20\xCC\xEE\xF1\xEA\xE2\xE0\x2C\x20\xD1"
                   "\xE0\xED\xEA\xF2\x2D\xCF\xE5\xF2\xE5\xF0\xE1\xF3\xF0\xE3\x2E\x0A"),
       "", "", "windows-1251", "detector"},
      // Bytes Windows-1252 leaves undefined still open, each as itself.
      {"bytes Windows-1252 lacks", "ab \x81\x8D\x8F\x90\x9D\n", "", "", "windows-1252", "default"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Works on bytes in memory, so the charset is handed in directly and no .editorconfig is
    // looked up.
    auto decoded = decode_text(row.bytes, row.configured, row.fallback);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value().encoding, row.encoding);
    EXPECT_EQ(decoded.value().decided_by, row.decided_by);
    // Whatever was decided has to be reversible. The Czech row is reported as ISO-8859-1, where
    // each byte is one character, so its bytes come back unchanged whichever letters are shown.
    // The five bytes that Windows-1252 leaves undefined must come back too.
    auto again = encode_text(decoded.value().text, decoded.value().encoding);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), row.bytes);
  }
}

// Latin-1 has a character for each byte value, zero included, so asking whether the bytes fit
// would accept any program file. The zero byte has to refuse the file first, with or without a
// configured charset.
TEST(EncodedText, AZeroByteRefusesTheFileUnlessItIsWideUnicode) {
  // The length is given because of the zero bytes, and "ELF" stands apart because its E would be
  // read as part of the hex escape.
  std::string binary(
      "\x7F"
      "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0",
      24);
  // Adds 400 bytes to the 24, which makes 424. That is an even count, so the length alone does not
  // rule out UTF-16 and the content has to.
  for (int i = 0; i < 40; ++i) binary += std::string("\x10\x00\xF3\x8A\x00\x00\x00\x00\xE8\x4C", 10);
  auto refused = decode_text(binary, "", "");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kBinary);
  // A configured legacy charset does not make it text either.
  refused = decode_text(binary, "latin1", "");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kBinary);
}

// Replacing a character would lose it without a word, so the save fails as a whole and names the
// encoding. The user can then pick another one with the text still intact.
TEST(EncodedText, ACharacterTheEncodingCannotHoldFailsTheSaveInsteadOfBecomingAQuestionMark) {
  vellix::testing::Scratch scratch;
  const std::string path = scratch.file("latin1.txt", "caf\xE9\n");
  // Taken once for all rows. It stays right because no row may change the file.
  auto identity = file_identity(path);
  ASSERT_TRUE(identity.ok());
  // Each text is valid UTF-8 with at least one character that its encoding lacks. The file on disk
  // is Latin-1 throughout; what counts is the encoding passed to the save.
  const struct {
    const char* encoding;
    std::string text;
  } cases[] = {
      {"ISO-8859-1", "5 \xE2\x82\xAC\n"},              // the euro sign
      {"windows-1252", "\xE6\x97\xA5\xE6\x9C\xAC\n"},  // Japanese
      {"KOI8-R", "caf\xC3\xA9\n"},                     // e acute
      {"Shift_JIS", "\xF0\x9F\x98\x80\n"},             // an emoji
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.encoding);
    auto saved = save_encoded_file(path, row.text, identity.value(), row.encoding);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "This text has characters that " + std::string(row.encoding) + " cannot hold.");
    // The refusal must come before anything is written: a file cut short or half converted would
    // fail here.
    EXPECT_EQ(scratch.read(path), "caf\xE9\n");
  }
}

TEST(EncodedText, AMarkIsWrittenOnlyInAUnicodeEncoding) {
  // Split after \xBF, since "a" and "b" are hex digits and would be taken into the escape.
  const std::string marked =
      "\xEF\xBB\xBF"
      "ab";
  // Windows-1252 has no U+FEFF, yet this is not an error like the characters in the test above: a
  // mark at the front is dropped, as it says something about the encoding and is not part of what
  // the user wrote.
  EXPECT_EQ(encode_text(marked, "windows-1252").value(), "ab");
  // The mark becomes FE FF and each letter two bytes with the zero first, 6 bytes in all.
  EXPECT_EQ(encode_text(marked, "UTF-16BE").value(), std::string("\xFE\xFF\0a\0b", 6));
  EXPECT_EQ(encode_text(marked, "UTF-8").value(), marked);
}

// An encoding the user names is taken at its word. Unlike a project's charset that does not fit,
// it is not passed over for the next decider; the read fails and says so.
TEST(EncodedText, ReopeningInAnEncodingTheBytesAreNotInIsRefused) {
  vellix::testing::Scratch scratch;
  // 0x82 followed by a space is no Shift-JIS character; GB18030 ends inside a character.
  const std::string path = scratch.file("f.txt", "\x82 and \x81");
  // UTF-8 fails at the first byte, as 0x82 can only continue a character and not begin one.
  for (const char* encoding : {"Shift_JIS", "GB18030", "UTF-8"}) {
    SCOPED_TRACE(encoding);
    auto read = read_encoded_file(path, encoding, "");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "This file is not valid " + std::string(encoding) + " text.");
  }
  // The same bytes do open as ISO-8859-1, which has a character for each byte value.
  auto latin1 = read_encoded_file(path, "ISO-8859-1", "");
  ASSERT_TRUE(latin1.ok());
  EXPECT_EQ(latin1.value().decided_by, "chosen");
  // Byte 0x82 becomes U+0082, in UTF-8 C2 82. Read as Windows-1252 it would be a low quotation
  // mark instead, so this also shows that the two encodings are kept apart.
  EXPECT_EQ(latin1.value().text, "\xC2\x82 and \xC2\x81");
}

// The two files hold the same bytes and differ in name alone, so the different results can come
// only from the section for *.txt. It also shows that read_encoded_file looks up the project's
// charset itself, as the caller passes none.
TEST(EncodedText, TheProjectsCharsetIsReadForTheFilesPath) {
  vellix::testing::Scratch scratch;
  scratch.file(".editorconfig", "root = true\n[*.txt]\ncharset = latin1\n");
  const std::string bytes = "r\xE9sum\xE9\n";
  const std::string txt = scratch.file("a.txt", bytes);
  const std::string md = scratch.file("a.md", bytes);
  EXPECT_EQ(read_encoded_file(txt, "", "").value().encoding, "ISO-8859-1");
  // No section covers a.md, and a text this short leaves the detector unsure, so the default
  // encoding is used.
  EXPECT_EQ(read_encoded_file(md, "", "").value().encoding, "windows-1252");
}

}  // namespace
}  // namespace vellix::files
