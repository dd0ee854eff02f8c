// A long string's parts and the call naming them reach the host separately, in any order; the
// call's reader takes the parts in order as they come, and nothing is held for nobody.
#include "core/upload_parts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace vellix::core {
namespace {

using namespace std::chrono_literals;
using Arrival = UploadParts::Arrival;

std::string id_of(int n) {
  std::string id = std::to_string(n);
  return std::string(32 - id.size(), 'a') + id;
}

UploadParts::Limits limits(std::size_t max_bytes = 1 << 20, UploadParts::Clock::duration wait = 30s,
                           UploadParts::Clock::duration lifetime = 60s) {
  return {max_bytes, lifetime, wait};
}

// Everything the reader got, joined, or its error.
std::future<Result<std::string>> read_all(files::TextParts& parts) {
  return std::async(std::launch::async, [&parts] { return files::join_parts(parts); });
}

TEST(UploadParts, PartsReadInOrderWhicheverArrivesFirst) {
  const std::vector<std::string> texts = {"first ", "second ", "", "fourth"};
  struct Case {
    const char* name;
    std::vector<int> before;  // delivered before the call, in this order
    std::vector<int> after;   // delivered while its reader waits, in this order
  };
  const std::vector<Case> cases = {
      {"all before the call", {0, 1, 2, 3}, {}},
      {"all after, in order", {}, {0, 1, 2, 3}},
      {"all after, last first", {}, {3, 2, 1, 0}},
      {"interleaved with the call", {2, 0}, {3, 1}},
  };
  int next_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadParts registry(limits());
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < texts.size(); ++i) ids.push_back(id_of(++next_id));
    for (int i : c.before) EXPECT_EQ(registry.deliver(ids[i], texts[i]), Arrival::Kept);
    auto parts = registry.expect(ids);
    auto joined = read_all(*parts);
    for (int i : c.after) EXPECT_EQ(registry.deliver(ids[i], texts[i]), Arrival::Kept);
    const auto text = joined.get();
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), "first second fourth");
    EXPECT_EQ(registry.held_bytes(), 0u);
    // Sent again after the call read them, a part is not kept for anybody.
    EXPECT_EQ(registry.deliver(ids[0], "again"), Arrival::Dropped);
    EXPECT_EQ(registry.held_bytes(), 0u);
  }
}

TEST(UploadParts, APartThatNeverComesEndsTheReadAfterTheWaitAndIsDroppedLater) {
  UploadParts registry(limits(1 << 20, 200ms));
  const std::vector<std::string> ids = {id_of(1), id_of(2)};
  auto parts = registry.expect(ids);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(registry.deliver(ids[0], "here"), Arrival::Kept);
  auto first = parts->next();
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first.value(), "here");
  auto second = parts->next();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), kArgumentsLostMessage);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
  EXPECT_EQ(registry.deliver(ids[1], "too late"), Arrival::Dropped);
  EXPECT_EQ(registry.held_bytes(), 0u);
}

// A call waits for its parts outside the command queue and joins it once they are all here or it
// failed: it is told so once, whoever brings that about, and not before. A part that never comes
// fails the call after the wait although nobody reads it yet.
TEST(UploadParts, ACallIsToldOnceWhenItsPartsAreAllHereOrItFailed) {
  struct Case {
    const char* name;
    std::vector<int> before;  // parts delivered before the call is asked to tell
    std::function<void(UploadParts&, const std::vector<std::string>&)> then;
    bool told;   // once `then` is done (for the wait: once it is out)
    bool fails;  // the reader then gets the error
  };
  const std::vector<Case> cases = {
      {"all came before it asked: told at once", {0, 1}, [](UploadParts&, const auto&) {}, true, false},
      {"the last part comes",
       {1},
       [](UploadParts& registry, const auto& ids) { registry.deliver(ids[0], "a"); },
       true,
       false},
      {"a part's body was cut short",
       {0},
       [](UploadParts& registry, const auto& ids) { registry.lost(ids[1]); },
       true,
       true},
      {"a part is sent twice",
       {0},
       [](UploadParts& registry, const auto& ids) { registry.deliver(ids[0], "again"); },
       true,
       true},
      {"the page's process ended",
       {0},
       [](UploadParts& registry, const auto&) { registry.end_waiting_calls(); },
       true,
       true},
      {"a part never comes, and nobody reads", {0}, [](UploadParts&, const auto&) {}, true, true},
      {"a part is still on its way", {0}, [](UploadParts&, const auto&) {}, false, false},
  };
  int next_id = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool waits_out = std::string(c.name).starts_with("a part never comes");
    UploadParts registry(limits(1 << 20, waits_out ? 200ms : 1h));
    const std::vector<std::string> ids = {id_of(++next_id), id_of(++next_id)};
    auto parts = registry.expect(ids);
    for (int i : c.before) EXPECT_EQ(registry.deliver(ids[i], i == 0 ? "a" : "b"), Arrival::Kept);
    std::promise<std::thread::id> told;
    auto heard = told.get_future();
    int count = 0;
    parts->when_complete([&] {
      if (++count == 1) told.set_value(std::this_thread::get_id());
    });
    c.then(registry, ids);
    const auto status = heard.wait_for(c.told ? 10s : 300ms);
    EXPECT_EQ(status == std::future_status::ready, c.told);
    EXPECT_EQ(parts->complete(), c.told);
    if (!c.told) continue;
    const auto text = files::join_parts(*parts);
    EXPECT_EQ(!text.ok(), c.fails);
    if (text.ok()) {
      EXPECT_EQ(text.value(), "ab");
    } else {
      EXPECT_EQ(text.error(), kArgumentsLostMessage);
    }
    EXPECT_EQ(count, 1);
    EXPECT_EQ(registry.held_bytes(), 0u);
  }
}

// What ends a call before its parts are all read: each way, the parts still to come are dropped
// and nothing of the call stays held.
TEST(UploadParts, AnEndedCallDropsItsPartsStillOnTheirWay) {
  struct Case {
    const char* name;
    std::function<void(UploadParts&, std::unique_ptr<ArrivingParts>&, const std::vector<std::string>&)> end;
    bool reader_fails;
  };
  const std::vector<Case> cases = {
      {"its reader lets go without reading (a refused save)",
       [](UploadParts&, std::unique_ptr<ArrivingParts>& parts, const auto&) { parts.reset(); }, false},
      {"a part's body was cut short",
       [](UploadParts& registry, std::unique_ptr<ArrivingParts>&, const auto& ids) { registry.lost(ids[1]); }, true},
      {"a part sent twice",
       [](UploadParts& registry, std::unique_ptr<ArrivingParts>&, const auto& ids) {
         EXPECT_EQ(registry.deliver(ids[0], "other"), Arrival::Refused);
       },
       true},
      {"the host closes", [](UploadParts& registry, std::unique_ptr<ArrivingParts>&, const auto&) { registry.close(); },
       true},
  };
  int next_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadParts registry(limits());
    const std::vector<std::string> ids = {id_of(++next_id), id_of(++next_id), id_of(++next_id)};
    auto parts = registry.expect(ids);
    EXPECT_EQ(registry.deliver(ids[0], "held"), Arrival::Kept);
    c.end(registry, parts, ids);
    if (parts) {
      auto read = parts->next();
      EXPECT_EQ(read.ok(), !c.reader_fails);
      if (!read.ok()) {
        EXPECT_EQ(read.error(), kArgumentsLostMessage);
      }
    }
    EXPECT_EQ(registry.deliver(ids[2], "later"), Arrival::Dropped);
    EXPECT_EQ(registry.held_bytes(), 0u);
  }
}

// The page that was to post the rest is gone (its process died, the window closed): a call still
// missing a part fails at once, long before its wait would end, and one whose parts all came is
// read in full. After the page's end new calls are taken; after the host's close they fail.
TEST(UploadParts, WhenThePageIsGoneACallMissingAPartFailsAtOnce) {
  struct Case {
    const char* name;
    void (UploadParts::*end)();
    bool later_calls_taken;
  };
  const std::vector<Case> cases = {
      {"the page's process ended", &UploadParts::end_waiting_calls, true},
      {"the host closes", &UploadParts::close, false},
  };
  int next_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadParts registry(limits(1 << 20, 1h));
    const std::vector<std::string> waiting_ids = {id_of(++next_id), id_of(++next_id)};
    auto waiting = registry.expect(waiting_ids);
    EXPECT_EQ(registry.deliver(waiting_ids[0], "first"), Arrival::Kept);
    const std::vector<std::string> complete_ids = {id_of(++next_id), id_of(++next_id)};
    auto complete = registry.expect(complete_ids);
    EXPECT_EQ(registry.deliver(complete_ids[0], "all "), Arrival::Kept);
    EXPECT_EQ(registry.deliver(complete_ids[1], "here"), Arrival::Kept);
    auto reading = read_all(*waiting);
    (registry.*c.end)();
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready);
    const auto lost = reading.get();
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error(), kArgumentsLostMessage);
    const auto whole = files::join_parts(*complete);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole.value(), "all here");
    EXPECT_EQ(registry.deliver(waiting_ids[1], "too late"), Arrival::Dropped);
    const std::string later = id_of(++next_id);
    auto next_call = registry.expect({later});
    EXPECT_EQ(registry.deliver(later, "new"), c.later_calls_taken ? Arrival::Kept : Arrival::Dropped);
    EXPECT_EQ(files::join_parts(*next_call).ok(), c.later_calls_taken);
    EXPECT_EQ(registry.held_bytes(), 0u);
  }
}

TEST(UploadParts, HeldBytesStayUnderTheBoundAndUnclaimedPartsExpire) {
  UploadParts registry(limits(100, 30s, 300ms));
  EXPECT_EQ(registry.deliver(id_of(1), std::string(60, 'x')), Arrival::Kept);
  EXPECT_EQ(registry.deliver(id_of(2), std::string(41, 'y')), Arrival::Refused);
  EXPECT_EQ(registry.held_bytes(), 60u);
  // A call's part over the bound fails the call instead of leaving its reader waiting.
  auto parts = registry.expect({id_of(3)});
  EXPECT_EQ(registry.deliver(id_of(3), std::string(41, 'z')), Arrival::Refused);
  const auto read = parts->next();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), kArgumentsLostMessage);
  EXPECT_EQ(registry.held_bytes(), 60u);
  // A part no call names goes once its lifetime is out.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (registry.held_bytes() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    registry.prune();
  }
  EXPECT_EQ(registry.held_bytes(), 0u);
  EXPECT_EQ(registry.deliver(id_of(4), std::string(100, 'w')), Arrival::Kept);
}

TEST(UploadParts, ACallNamingAnotherCallsPartFails) {
  UploadParts registry(limits());
  auto first = registry.expect({id_of(1)});
  auto second = registry.expect({id_of(2), id_of(1)});
  const auto read = second->next();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), kArgumentsLostMessage);
  // The first call still gets its own part.
  EXPECT_EQ(registry.deliver(id_of(1), "mine"), Arrival::Kept);
  const auto mine = first->next();
  ASSERT_TRUE(mine.ok());
  EXPECT_EQ(*mine.value(), "mine");
}

TEST(UploadParts, PartIdsAreThirtyTwoLowercaseHexDigits) {
  EXPECT_TRUE(is_part_id("0123456789abcdef0123456789abcdef"));
  for (const char* id :
       {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0", "0123456789ABCDEF0123456789abcdef",
        "0123456789abcdef0123456789abcde/", "../../../../../etc/passwd"}) {
    EXPECT_FALSE(is_part_id(id)) << id;
  }
}

}  // namespace
}  // namespace vellix::core
