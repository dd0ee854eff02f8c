#include "files/recovery_journal.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "files/scratch.h"

namespace vellix::files {
namespace {

using vellix::testing::Scratch;

// The journal files in `folder` (its owners' lock files left out).
std::vector<std::string> entry_files(const std::string& folder) {
  std::vector<std::string> names = Scratch::listing_order(folder);
  std::erase_if(names, [](const std::string& name) { return !name.ends_with(".journal"); });
  std::sort(names.begin(), names.end());
  return names;
}

// Another editor, in a child process that journals with `work` and then is killed: it ends without
// running anything of its own end, as after kill -9.
void in_killed_editor(const std::string& folder, const std::function<void(const RecoveryJournal&)>& work) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto owner = JournalOwner::claim(folder);
    if (!owner) ::_exit(2);
    work(RecoveryJournal(folder, owner.value()));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

JournalEntry sample(std::string key = "/w/notes.md", std::string content = "line 1\r\nzweite Zeile ä\n") {
  return JournalEntry{key, key.starts_with('/') ? key : "", "notes.md", "markdown", std::move(content), ""};
}

TEST(JournalEncoding, RoundTrips) {
  JournalEntry versioned = sample();
  versioned.identity = "801:1c:9:1700000000.000000001";
  for (const auto& entry :
       {sample(), versioned, sample("untitled:1700000000000", ""), sample("/w/\"odd\"\n name", "\n{}\n")}) {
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
      {"one byte changed",
       [&] {
         std::string bytes = good;
         bytes[bytes.size() - 3] ^= 0x01;
         return bytes;
       }()},
      {"header not JSON", "VELLIX-RECOVERY 1\n{key:1}\n"},
      {"header without key",
       "VELLIX-RECOVERY 1\n{\"path\":\"\",\"name\":\"a\",\"language\":\"x\",\"length\":0,\"crc32\":0}\n"},
      {"empty key", encode_journal_entry(sample("", "x"))},
      {"a nested member in the header",
       [&] {
         std::string bytes = good;
         bytes.insert(good.find('{') + 1, "\"extra\":[[1]],");
         return bytes;
       }()},
      // Nested far deeper than any header is: refused at the bound, the parse never goes deep.
      {"70,000 nested arrays in the header",
       "VELLIX-RECOVERY 1\n{\"key\":\"a\",\"x\":" + std::string(70000, '[') + std::string(70000, ']') + "}\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_journal_entry(c.bytes).ok()) << c.name;

  // Right length and checksum, but not text.
  JournalEntry binary = sample();
  binary.content = std::string("\xff\xfe", 2);
  EXPECT_FALSE(decode_journal_entry(encode_journal_entry(binary)).ok());
}

TEST(JournalFileName, DependsOnTheWholeKey) {
  EXPECT_NE(journal_file_name("/w/a.txt"), journal_file_name("/w/b.txt"));
  // A key of 4096 bytes gives a name no longer than a key of one byte does, so a long path does
  // not run into the system's limit on file names.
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
  const std::string file = scratch.path("recovery/" + journal.file_name(sample().key).value());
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
  EXPECT_TRUE(entry_files(scratch.path("recovery")).empty());
}

TEST(RecoveryJournal, RefusesAnEntryWithoutKey) {
  Scratch scratch;
  RecoveryJournal journal(scratch.path("recovery"));
  EXPECT_FALSE(journal.save(sample("", "text")).ok());
  EXPECT_TRUE(entry_files(scratch.path("recovery")).empty());
  auto loaded = journal.load();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value().damaged, 0);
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
  // The magic line takes 18 bytes, so 40 bytes end inside the JSON header.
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

  // Files set aside by the first load must not be counted again by the next one.
  auto second = journal.load();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value().damaged, 0);
  EXPECT_EQ(second.value().entries.size(), 1u);
}

// Two editors running at once journal the same file under the same key: neither sees the other's
// live text, and each one's own comes back to it.
TEST(JournalOwners, ALiveOwnersEntriesAreNotRecovered) {
  Scratch scratch;
  const std::string folder = scratch.path("recovery");
  auto first = JournalOwner::claim(folder);
  auto second = JournalOwner::claim(folder);
  ASSERT_TRUE(first.ok() && second.ok());
  RecoveryJournal a(folder, first.value());
  RecoveryJournal b(folder, second.value());
  ASSERT_TRUE(a.save(sample("/w/f.txt", "typed in A")).ok());
  ASSERT_TRUE(b.save(sample("/w/f.txt", "typed in B")).ok());
  // A write of A's under way when B starts.
  const std::string under_way = "recovery/." + a.file_name("/w/g.txt").value() + ".tmp-0123";
  scratch.file(under_way, "partial");

  for (auto [journal, text] : {std::pair{&b, "typed in B"}, std::pair{&a, "typed in A"}}) {
    auto loaded = journal->load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_EQ(loaded.value().entries.size(), 1u);
    EXPECT_EQ(loaded.value().entries[0].content, text);
  }
  EXPECT_TRUE(Scratch::exists(scratch.path(under_way)));
  EXPECT_EQ(entry_files(folder).size(), 2u);
}

// Two editors killed with the same file dirty: the next start gets both texts, each in a tab of
// its own, and from then on they are its entries alone.
TEST(JournalOwners, EndedOwnersEntriesComeBackNeverTwoInOneTab) {
  Scratch scratch;
  const std::string folder = scratch.path("recovery");
  in_killed_editor(folder, [](const RecoveryJournal& journal) {
    ASSERT_TRUE(journal.save(sample("/w/f.txt", "typed in A")).ok());
    ASSERT_TRUE(journal.save(sample("untitled:1", "draft A")).ok());
  });
  in_killed_editor(folder, [&](const RecoveryJournal& journal) {
    ASSERT_TRUE(journal.save(sample("/w/f.txt", "typed in B")).ok());
    // Its write interrupted by the kill.
    scratch.file("recovery/." + journal.file_name("/w/h.txt").value() + ".tmp-77", "partial");
  });
  // One that ended normally: its lock file went, its entry stayed.
  {
    auto owner = JournalOwner::claim(folder);
    ASSERT_TRUE(owner.ok());
    ASSERT_TRUE(RecoveryJournal(folder, owner.value()).save(sample("untitled:2", "draft C")).ok());
  }

  auto next = JournalOwner::claim(folder);
  ASSERT_TRUE(next.ok());
  RecoveryJournal journal(folder, next.value());
  auto loaded = journal.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().damaged, 0);
  const auto& entries = loaded.value().entries;
  std::vector<std::string> texts;
  std::vector<std::string> keys;
  for (const auto& entry : entries) {
    texts.push_back(entry.content);
    keys.push_back(entry.key);
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"draft A", "draft C", "typed in A", "typed in B"}));
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end()) << "two entries for one tab";
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const JournalEntry& e) { return e.path == "/w/f.txt"; }),
            1);
  for (const auto& entry : entries) {
    if (entry.content.starts_with("typed") && entry.path.empty()) {
      EXPECT_TRUE(entry.key.starts_with("untitled:")) << entry.key;
      EXPECT_EQ(entry.name, "notes.md");
    }
  }
  // Everything left in the folder is the new owner's: its entries and its lock.
  std::vector<std::string> expected{next.value()->id() + ".lock"};
  for (const auto& entry : entries) expected.push_back(journal.file_name(entry.key).value());
  std::vector<std::string> listed = Scratch::listing_order(folder);
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);

  // A later load finds the same entries, once.
  auto again = journal.load();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().entries.size(), 4u);
  for (const auto& entry : entries) ASSERT_TRUE(journal.discard(entry.key).ok());
  EXPECT_TRUE(entry_files(folder).empty());
}

// Files written before entries had owners belong to nobody running.
TEST(JournalOwners, EntriesWithoutOwnerAreRecovered) {
  Scratch scratch;
  scratch.dir("recovery");
  scratch.file("recovery/" + journal_file_name("/w/old"), encode_journal_entry(sample("/w/old", "from before")));
  RecoveryJournal journal(scratch.path("recovery"));
  auto loaded = journal.load();
  ASSERT_TRUE(loaded.ok());
  ASSERT_EQ(loaded.value().entries.size(), 1u);
  EXPECT_EQ(loaded.value().entries[0].content, "from before");
  EXPECT_EQ(entry_files(scratch.path("recovery")), std::vector<std::string>{journal.file_name("/w/old").value()});
}

TEST(JournalWorker, LaterRequestForAKeyWins) {
  Scratch scratch;
  const std::string folder = scratch.path("recovery");
  post_journal_save(folder, sample("/w/a", "typed"));
  post_journal_discard(folder, "/w/a");
  post_journal_save(folder, sample("/w/b", "one"));
  post_journal_save(folder, sample("/w/b", "two"));
  // Nothing is read back until this returns. Only the end state is checked: /w/a was discarded
  // after its save, and /w/b holds its second text.
  drain_journal();
  auto loaded = RecoveryJournal(folder).load();
  ASSERT_TRUE(loaded.ok());
  ASSERT_EQ(loaded.value().entries.size(), 1u);
  EXPECT_EQ(loaded.value().entries[0].key, "/w/b");
  EXPECT_EQ(loaded.value().entries[0].content, "two");
}

}  // namespace
}  // namespace vellix::files
