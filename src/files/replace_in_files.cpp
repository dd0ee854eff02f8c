/*
 * Finds the matches of a query in whole texts, splices replacements into them, and either saves
 * the result file by file or returns it as JSON edits. Both ways go through changes_in, so an edit
 * list and a rewritten file come from the same matches. Each successful save also records the old
 * text and the new file identity in a process-wide table guarded by a mutex. undo_replace takes
 * such a record out and saves the old texts back through the same identity-checked call. One
 * file's failure becomes a skipped entry and the loop goes on.
 */
#include "files/replace_in_files.h"

#include <map>
#include <mutex>

#include "base/json_text.h"
#include "base/utf8.h"
#include "files/file_identity.h"
#include "files/read_text_file.h"
#include "files/write_files.h"

namespace vellix::files {

namespace {

// The UTF-16 column of each byte offset asked for, in one line.
std::size_t utf16_column(std::string_view line, std::size_t bytes) {
  std::size_t units = 0;
  // Continuation bytes (10xxxxxx) add nothing, and a lead byte from 0xF0 up starts a character
  // that needs a surrogate pair. In "é😀x", byte offset 6 gives 1 + 2 = column 3.
  for (std::size_t i = 0; i < bytes && i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

struct Change {
  std::size_t start;  // bytes in the whole text
  std::size_t end;
  std::uint64_t line;
  std::size_t start_column;
  std::size_t end_column;
  std::string text;
};

// Every match of `matcher` in `text` with its replacement, in order.
std::vector<Change> changes_in(const FindMatcher& matcher, std::string_view text, const std::string& replacement) {
  FoundFile found;
  // SIZE_MAX asks for no practical limit, since a match left out here would stay unreplaced.
  find_in_text(matcher, text, SIZE_MAX, found);
  std::vector<Change> changes;
  std::size_t line_start = 0;
  std::uint64_t line_number = 1;
  for (const FoundLine& line : found.lines) {
    for (; line_number < line.line; ++line_number) line_start = text.find('\n', line_start) + 1;
    const auto line_end = std::min(text.find('\n', line_start), text.size());
    const std::string_view line_text = text.substr(line_start, line_end - line_start);
    for (std::size_t i = 0; i < line.bytes.size(); ++i) {
      // The matcher's offsets count from the start of the line; adding line_start turns them into
      // offsets in the whole text, which the splicing needs.
      const ByteRange in_text{line_start + line.bytes[i].start, line_start + line.bytes[i].end};
      changes.push_back({in_text.start, in_text.end, line.line, utf16_column(line_text, line.bytes[i].start),
                         utf16_column(line_text, line.bytes[i].end),
                         matcher.replacement_for(text, in_text, replacement)});
    }
  }
  return changes;
}

struct Written {
  std::string path;
  std::string before;    // the text the replacement found
  std::string identity;  // the file as the replacement wrote it
};

// Replacements that can still be undone, keyed by the decimal number handed out as their name.
// They live in memory only, so they end with the process.
struct Undos {
  std::mutex mutex;
  std::map<std::string, std::vector<Written>> kept;
  std::uint64_t last = 0;
};

Undos& undos() {
  // Allocated once and never destroyed, so no destructor runs at exit while another thread may
  // still use the table.
  static auto* all = new Undos();
  return *all;
}

}  // namespace

Result<ReplaceOutcome> replace_in_files(const FindQuery& query, const std::string& replacement,
                                        const std::vector<ReplaceTarget>& targets) {
  auto matcher = FindMatcher::make(query);
  // A bad pattern ends the call here, before any file is touched.
  if (!matcher) return fail(matcher.error());
  ReplaceOutcome outcome;
  std::vector<Written> written;
  for (const ReplaceTarget& target : targets) {
    const auto skip = [&](std::string reason) { outcome.skipped.push_back({target.path, std::move(reason)}); };
    // The file must still be the one the search read: anything else may hold other text there.
    auto now = file_identity(target.path);
    if (!now) {
      skip(now.error());
      continue;
    }
    if (now.value() != target.identity) {
      skip(std::string(kChangedOnDiskMessage));
      continue;
    }
    auto text = read_text_file(target.path);
    if (!text) {
      skip(text.error());
      continue;
    }
    std::vector<Change> changes = changes_in(*matcher.value(), text.value(), replacement);
    if (target.only) {
      // Line and column must both equal a match's start. If none does, the list ends up empty and
      // the file is listed neither as replaced nor as skipped.
      std::erase_if(changes, [&](const Change& change) {
        return change.line != target.only->first || change.start_column != target.only->second;
      });
    }
    if (changes.empty()) continue;
    std::string after;
    after.reserve(text.value().size());
    std::size_t at = 0;
    // Copies the untouched text between matches, then each replacement. With "a b a" and "a" to
    // "xy", it appends "xy", " b ", "xy". Changes must be ascending and must not overlap, or
    // change.start - at would wrap around.
    for (const Change& change : changes) {
      after.append(text.value(), at, change.start - at);
      after.append(change.text);
      at = change.end;
    }
    after.append(text.value(), at, std::string::npos);
    // Checked again before the new text is written and just before it replaces the file.
    auto saved = save_text_file(target.path, after, target.identity);
    if (!saved) {
      skip(saved.error());
      continue;
    }
    outcome.replaced.push_back({target.path, changes.size(), saved.value()});
    // The old text is moved out only now, after its last use in the splice, and only for files
    // that were really saved.
    written.push_back({target.path, std::move(text).value(), saved.value()});
  }
  if (!written.empty()) {
    Undos& all = undos();
    std::lock_guard lock(all.mutex);
    // Counting under the lock keeps names unique between threads. The first is "1", so a real name
    // never equals the empty one that means nothing was written.
    outcome.undo = std::to_string(++all.last);
    all.kept.emplace(outcome.undo, std::move(written));
  }
  return outcome;
}

Result<ReplaceOutcome> undo_replace(const std::string& undo) {
  std::vector<Written> written;
  {
    Undos& all = undos();
    std::lock_guard lock(all.mutex);
    const auto found = all.kept.find(undo);
    if (found == all.kept.end()) return fail("This replacement cannot be undone any more.");
    // The record leaves the table under the lock, so of two calls with the same name only one gets
    // it, and the slow file writes run after the lock is released. A file skipped below cannot be
    // retried under this name.
    written = std::move(found->second);
    all.kept.erase(found);
  }
  ReplaceOutcome outcome;
  for (Written& file : written) {
    auto saved = save_text_file(file.path, std::move(file.before), file.identity);
    if (!saved) {
      outcome.skipped.push_back({file.path, saved.error()});
      continue;
    }
    // The count stays 0 because whole texts are put back, not single matches. outcome.undo also
    // stays empty: an undo registers no undo of its own.
    outcome.replaced.push_back({file.path, 0, saved.value()});
  }
  return outcome;
}

Result<std::string> replacement_edits(const FindQuery& query, const std::string& replacement, std::string_view text) {
  auto matcher = FindMatcher::make(query);
  if (!matcher) return fail(matcher.error());
  std::string out = "[";
  // All positions refer to the text as it was given, not as shifted by earlier edits. "a b a" with
  // "a" to "xy" gives [[1,0,1,"xy"],[1,4,5,"xy"]], and no match gives [].
  for (const Change& change : changes_in(*matcher.value(), text, replacement)) {
    if (out.size() > 1) out.push_back(',');
    out += "[" + std::to_string(change.line) + "," + std::to_string(change.start_column) + "," +
           std::to_string(change.end_column) + ",";
    append_json_string(out, change.text);
    out.push_back(']');
  }
  out.push_back(']');
  return out;
}

// All three keys are written for every outcome: empty lists come out as [] and a missing undo name
// as "".
std::string to_json(const ReplaceOutcome& outcome) {
  std::string out = "{\"replaced\":[";
  for (std::size_t i = 0; i < outcome.replaced.size(); ++i) {
    if (i != 0) out.push_back(',');
    out.append("{\"path\":");
    append_json_string(out, outcome.replaced[i].path);
    out.append(",\"count\":" + std::to_string(outcome.replaced[i].count) + ",\"identity\":");
    append_json_string(out, outcome.replaced[i].identity);
    out.push_back('}');
  }
  out.append("],\"skipped\":[");
  for (std::size_t i = 0; i < outcome.skipped.size(); ++i) {
    if (i != 0) out.push_back(',');
    out.append("{\"path\":");
    append_json_string(out, outcome.skipped[i].path);
    out.append(",\"reason\":");
    append_json_string(out, outcome.skipped[i].reason);
    out.push_back('}');
  }
  out.append("],\"undo\":");
  append_json_string(out, outcome.undo);
  out.push_back('}');
  return out;
}

}  // namespace vellix::files
