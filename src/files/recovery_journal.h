// The recovery journal: the unsaved text of each dirty document, kept in a private folder so that
// a crash, a kill or a lost session does not lose it. One file per document, replaced atomically;
// each file carries its length and checksum so that a damaged one is recognised, never trusted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"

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

// The file name under which `key` is journaled.
std::string journal_file_name(std::string_view key);

// The bytes of a journal file, and back. Decoding fails on anything it cannot verify.
// Appends the entry's naming fields as JSON members ("key", "path", "name", "language",
// "identity"), shared by
// the journal file's header and the answer that hands entries to the page.
void append_entry_fields(std::string& out, const JournalEntry& entry);

std::string encode_journal_entry(const JournalEntry& entry);
Result<JournalEntry> decode_journal_entry(std::string_view bytes);

// The journal in `folder` (created 0700 when missing; its files are 0600).
class RecoveryJournal {
 public:
  explicit RecoveryJournal(std::string folder) : folder_(std::move(folder)) {}

  Status save(const JournalEntry& entry) const;
  // Removing an entry that is not there succeeds.
  Status discard(std::string_view key) const;
  // Every entry that can be trusted. A damaged file is renamed with ".damaged" added, so that its
  // bytes stay for the user but are neither restored nor counted again. Temporary files left by
  // an interrupted write are removed.
  Result<JournalContents> load() const;

  const std::string& folder() const { return folder_; }

 private:
  Status ensure_folder() const;
  std::string folder_;
};

// Journal writes off the main thread, so that keeping a large document's text does not hold up
// the window. Requests for one key are done in order and a newer one replaces a waiting one.
void post_journal_save(std::string folder, JournalEntry entry);
void post_journal_discard(std::string folder, std::string key);
// Waits until every posted request is done.
void drain_journal();

}  // namespace vellix::files
