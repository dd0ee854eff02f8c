// The recovery journal: the unsaved text of each dirty document, kept in a private folder so that
// a crash, a kill or a lost session does not lose it. One file per document, replaced atomically;
// each file carries its length and checksum so that a damaged one is recognised, never trusted.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vellix::files {

struct JournalEntry {
  std::string key;  // the document's identity in the page (a path, or an untitled document's id)
  std::string path;
  std::string name;
  std::string language;
  std::string content;
  std::string identity;  // the version of the file the text was written against, "" for none

  bool operator==(const JournalEntry&) const = default;
};

struct JournalContents {
  std::vector<JournalEntry> entries;  // in file-name order
  int damaged = 0;                    // files that could not be trusted; set aside, not read again
};

// The name under which `key` is journaled, before the owner's id is added (see RecoveryJournal).
std::string journal_file_name(std::string_view key);

// The bytes of a journal file, and back. Decoding fails on anything it cannot verify.
// Appends the entry's naming fields as JSON members ("key", "path", "name", "language",
// "identity"), shared by
// the journal file's header and the answer that hands entries to the page.
void append_entry_fields(std::string& out, const JournalEntry& entry);

std::string encode_journal_entry(const JournalEntry& entry);
Result<JournalEntry> decode_journal_entry(std::string_view bytes);

// One running editor's hold on its own entries in a journal folder: a lock on a file of its own
// there, held for as long as this object lives (for the editor's process, its whole life). Entries
// of an owner whose lock nobody holds any more are recoverable; those of a live owner are its own.
class JournalOwner {
 public:
  // Creates the folder (0700) when missing.
  static Result<std::shared_ptr<JournalOwner>> claim(const std::string& folder);
  // A normal end: the lock file goes, the entries stay for the next start to recover.
  ~JournalOwner();
  JournalOwner(const JournalOwner&) = delete;
  JournalOwner& operator=(const JournalOwner&) = delete;

  const std::string& id() const { return id_; }

 private:
  JournalOwner(std::string folder, std::string id, int fd) : folder_(std::move(folder)), id_(std::move(id)), fd_(fd) {}
  std::string folder_;
  std::string id_;
  int fd_;
};

// The journal in `folder` (created 0700 when missing; its files are 0600), as seen by one owner:
// by default this process's, claimed at the first use of the folder and kept until the process ends.
class RecoveryJournal {
 public:
  explicit RecoveryJournal(std::string folder) : folder_(std::move(folder)) {}
  RecoveryJournal(std::string folder, std::shared_ptr<JournalOwner> owner)
      : folder_(std::move(folder)), owner_(std::move(owner)) {}

  // An entry without a key is refused: it could never be found again.
  Status save(const JournalEntry& entry) const;
  // Removing an entry that is not there succeeds.
  Status discard(std::string_view key) const;
  // This owner's entries, and those of every owner no longer running, which become this owner's;
  // a live owner's are left alone. Of two owners' entries for one key, the second comes back as
  // an untitled document of its own, never into the first one's tab. A damaged file is renamed
  // with ".damaged" added, so that its bytes stay for the user but are neither restored nor
  // counted again. Temporary files left by an ended owner's interrupted write are removed.
  Result<JournalContents> load() const;

  const std::string& folder() const { return folder_; }
  // The name of this owner's file for `key`.
  Result<std::string> file_name(std::string_view key) const;

 private:
  Result<std::shared_ptr<JournalOwner>> owner() const;
  std::string folder_;
  mutable std::shared_ptr<JournalOwner> owner_;
};

// Journal writes off the main thread, so that keeping a large document's text does not hold up
// the window. Requests for one key are done in order and a newer one replaces a waiting one.
void post_journal_save(std::string folder, JournalEntry entry);
void post_journal_discard(std::string folder, std::string key);
// Waits until every posted request is done.
void drain_journal();

}  // namespace vellix::files
