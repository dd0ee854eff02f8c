#include "files/recovery_journal.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "files/scratch.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

JournalEntry sample(std::string key = "/w/notes.md", std::string content = "line 1\r\nzweite Zeile ä\n") {
  return JournalEntry{key, key.starts_with('/') ? key : "", "notes.md", "markdown", std::move(content), ""};
}

TEST(JournalEncoding, RoundTrips) {
  JournalEntry versioned = sample();
  versioned.identity = "801:1c:9:1700000000.000000001";
  for (const auto& entry : {sample(), versioned, sample("untitled:1700000000000", ""), sample("/w/\"odd\"\n name", "\n{}\n")}) {
    auto decoded = decode_journal_entry(encode_journal_entry(entry));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), entry);
  }
}

// A file written before the file's version was journaled reads with none.
TEST(JournalEncoding, AnEntryWithoutAVersionReadsWithNone) {
  JournalEntry entry{"/w/a", "/w/a", "a", "plaintext", "x", ""};
  std::string encoded = encode_journal_entry(entry);
  const std::string member = R"(,"identity":"")";
  encoded.erase(encoded.find(member), member.size());
  auto decoded = decode_journal_entry(encoded);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value(), entry);
}

// Ways a journal file can be damaged (a disk error, a hand edit, a foreign file); none is trusted.
TEST(JournalEncoding, RejectsDamage) {
  const std::string good = encode_journal_entry(sample());
  const auto header_end = good.find('\n', good.find('\n') + 1);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"other magic", "VELLIX-RECOVERY 2\n" + good.substr(good.find('\n') + 1)},
      {"cut in the header", good.substr(0, header_end - 3)},
      {"text cut short", good.substr(0, good.size() - 1)},
      {"text too long", good + "x"},
      {"one byte changed", [&] {
         std::string bytes = good;
         bytes[bytes.size() - 3] ^= 0x01;
         return bytes;
       }()},
      {"header not JSON", "VELLIX-RECOVERY 1\n{key:1}\n"},
      {"header without key", "VELLIX-RECOVERY 1\n{\"path\":\"\",\"name\":\"a\",\"language\":\"x\",\"length\":0,\"crc32\":0}\n"},
      {"empty key", encode_journal_entry(sample("", "x"))},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_journal_entry(c.bytes).ok()) << c.name;

  // Right length and checksum, but not text.
  JournalEntry binary = sample();
  binary.content = std::string("\xff\xfe", 2);
  EXPECT_FALSE(decode_journal_entry(encode_journal_entry(binary)).ok());
}

TEST(JournalFileName, DependsOnTheWholeKey) {
  EXPECT_NE(journal_file_name("/w/a.txt"), journal_file_name("/w/b.txt"));
  EXPECT_EQ(journal_file_name(std::string(4096, 'a')).size(), journal_file_name("x").size());
  EXPECT_EQ(journal_file_name("/w/a.txt"), journal_file_name("/w/a.txt"));
}

TEST(RecoveryJournal, PrivateFolderAndFiles) {
  Scratch scratch;
  const mode_t old_mask = ::umask(0);
  RecoveryJournal journal(scratch.path("recovery"));
  const Status saved = journal.save(sample());
  ::umask(old_mask);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(Scratch::mode(scratch.path("recovery")) & 07777, 0700u);
  const std::string file = scratch.path("recovery/" + journal_file_name(sample().key));
  EXPECT_EQ(Scratch::mode(file) & 07777, 0600u);

  // A folder someone opened up is closed again before anything is written into it.
  scratch.chmod("recovery", 0755);
  ASSERT_TRUE(journal.save(sample("untitled:1")).ok());
  EXPECT_EQ(Scratch::mode(scratch.path("recovery")) & 07777, 0700u);
}

TEST(RecoveryJournal, RefusesAFolderThatIsALink) {
  Scratch scratch;
  scratch.dir("elsewhere");
  scratch.link("recovery", scratch.path("elsewhere"));
  EXPECT_FALSE(RecoveryJournal(scratch.path("recovery")).save(sample()).ok());
  EXPECT_TRUE(Scratch::listing_order(scratch.path("elsewhere")).empty());
}

TEST(RecoveryJournal, SaveReplaceDiscardLoad) {
  Scratch scratch;
  RecoveryJournal journal(scratch.path("recovery"));
  ASSERT_TRUE(journal.save(sample("/w/a", "old")).ok());
  ASSERT_TRUE(journal.save(sample("/w/a", "new")).ok());
  ASSERT_TRUE(journal.save(sample("untitled:5", "draft")).ok());
  ASSERT_TRUE(journal.discard("/w/never-journaled").ok());

  auto loaded = journal.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().damaged, 0);
  ASSERT_EQ(loaded.value().entries.size(), 2u);
  for (const auto& entry : loaded.value().entries) {
    EXPECT_EQ(entry.content, entry.key == "/w/a" ? "new" : "draft");
  }

  ASSERT_TRUE(journal.discard("/w/a").ok());
  ASSERT_TRUE(journal.discard("untitled:5").ok());
  EXPECT_TRUE(Scratch::listing_order(scratch.path("recovery")).empty());
}

TEST(RecoveryJournal, MissingFolderIsAnEmptyJournal) {
  Scratch scratch;
  auto loaded = RecoveryJournal(scratch.path("recovery")).load();
  ASSERT_TRUE(loaded.ok());
  EXPECT_TRUE(loaded.value().entries.empty());
  EXPECT_EQ(loaded.value().damaged, 0);
}

TEST(RecoveryJournal, DamagedFilesAreCountedOnceAndKeptAside) {
  Scratch scratch;
  RecoveryJournal journal(scratch.path("recovery"));
  ASSERT_TRUE(journal.save(sample("/w/good", "fine")).ok());
  const std::string bad = journal_file_name("/w/bad");
  scratch.file("recovery/" + bad, encode_journal_entry(sample("/w/bad", "text")).substr(0, 40));
  // A sound file stored under another key's name was not written for that key.
  scratch.file("recovery/" + journal_file_name("/w/elsewhere"), encode_journal_entry(sample("/w/stolen", "x")));
  // An interrupted write: removed, never counted.
  scratch.file("recovery/." + journal_file_name("/w/good") + ".tmp-0123", "partial");

  auto first = journal.load();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value().damaged, 2);
  ASSERT_EQ(first.value().entries.size(), 1u);
  EXPECT_EQ(first.value().entries[0].content, "fine");
  EXPECT_TRUE(Scratch::exists(scratch.path("recovery/" + bad + ".damaged")));

  auto second = journal.load();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value().damaged, 0);
  EXPECT_EQ(second.value().entries.size(), 1u);
}

TEST(JournalWorker, LaterRequestForAKeyWins) {
  Scratch scratch;
  const std::string folder = scratch.path("recovery");
  post_journal_save(folder, sample("/w/a", "typed"));
  post_journal_discard(folder, "/w/a");
  post_journal_save(folder, sample("/w/b", "one"));
  post_journal_save(folder, sample("/w/b", "two"));
  drain_journal();
  auto loaded = RecoveryJournal(folder).load();
  ASSERT_TRUE(loaded.ok());
  ASSERT_EQ(loaded.value().entries.size(), 1u);
  EXPECT_EQ(loaded.value().entries[0].key, "/w/b");
  EXPECT_EQ(loaded.value().entries[0].content, "two");
}

}  // namespace
}  // namespace vellix::files
