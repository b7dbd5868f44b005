/*
 * Tests an error record's JSON forms and the epoch-millisecond clock. Also tested are the issue
 * log that keeps the newest 100 records, the Guarded lock's poisoning, and report_error through an
 * AppHandle. Both serialised forms must give the same bytes with keys code, message, time in that
 * order. A lock poisoned by an escaping exception makes later records go unlogged without failing.
 * report_error logs only after a DesktopState is managed by the app.
 */
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/app_handle.h"
#include "core/clock.h"
#include "core/desktop_state.h"
#include "core/error_record.h"
#include "core/guarded.h"
#include "core/issue_log.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

TEST(ErrorRecord, SerialisedFormsAreByteExactWithKeysInOrder) {
  struct Case {
    ErrorRecord record;
    const char* compact;
  };
  const Case cases[] = {
      {{"OUTPUT_WRITE", "Try again.", 1700000000123}, R"({"code":"OUTPUT_WRITE","message":"Try again.","time":1700000000123})"},
      {{"X", "say \"hi\"\\ now\nnext", 0}, R"({"code":"X","message":"say \"hi\"\\ now\nnext","time":0})"},
      {{"Y", "tab\there \x01 é", 18446744073709551615u},
       "{\"code\":\"Y\",\"message\":\"tab\\there \\u0001 \xC3\xA9\",\"time\":18446744073709551615}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_compact_text(c.record), c.compact);
    auto value = to_value(c.record);
    ASSERT_EQ(value.size(), 3u);
    auto it = value.begin();
    EXPECT_EQ(it.key(), "code");
    EXPECT_EQ((++it).key(), "message");
    EXPECT_EQ((++it).key(), "time");
    // An unsigned number keeps 18446744073709551615 exact in the dump, rather than a signed or
    // floating form.
    EXPECT_TRUE(value["time"].is_number_unsigned());
    EXPECT_EQ(value.dump(), c.compact);
  }
}

TEST(Clock, MillisSinceEpochTruncatesAndIsZeroBefore1970) {
  using namespace std::chrono;
  // 1999999 ns is 1.999999 ms, truncated to 1, not rounded to 2.
  EXPECT_EQ(millis_since_epoch(system_clock::time_point(nanoseconds(1999999))), 1u);
  EXPECT_EQ(millis_since_epoch(system_clock::time_point(seconds(3) + nanoseconds(999999999))), 3999u);
  // Any time before the epoch, even one nanosecond, gives 0, not a negative or wrapped count.
  EXPECT_EQ(millis_since_epoch(system_clock::time_point(nanoseconds(-1))), 0u);
  EXPECT_EQ(millis_since_epoch(system_clock::time_point(seconds(-86400))), 0u);
}

TEST(ErrorRecord, ClockBefore1970GivesTimeZero) {
  // A negative frozen time stamps new records with time 0.
  testing::FrozenClock frozen(-5000);
  EXPECT_EQ(new_error_record("A", "b").time, 0u);
}

TEST(IssueLog, KeepsTheLast100OldestFirst) {
  IssueLog log;
  // Codes C0 to C100 make 101 records, so the oldest, C0, is pushed out.
  for (int i = 0; i < 101; ++i) log.record(ErrorRecord{"C" + std::to_string(i), "m", static_cast<uint64_t>(i)});
  auto records = log.snapshot();
  ASSERT_EQ(records.size(), 100u);
  EXPECT_EQ(records.front().code, "C1");
  EXPECT_EQ(records.back().code, "C100");
}

TEST(IssueLog, PoisonedLockDropsTheRecordWithoutFailing) {
  IssueLog log({ErrorRecord{"FIRST", "m", 1}});
  try {
    // The exception leaves the scope while the lock is held, which poisons it.
    auto held = log.guarded_for_testing().lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  // Recording on the poisoned log drops SECOND without throwing, leaving FIRST alone.
  log.record(ErrorRecord{"SECOND", "m", 2});
  auto held = log.guarded_for_testing().lock();
  EXPECT_TRUE(held.poisoned());
  ASSERT_EQ(held->size(), 1u);
  EXPECT_EQ(held->front().code, "FIRST");
}

TEST(Guarded, OnlyAnEscapingExceptionPoisons) {
  Guarded<int> value(1);
  { *value.lock() = 2; }
  EXPECT_FALSE(value.lock().poisoned());
  try {
    throw std::runtime_error("outside the lock");
  } catch (...) {
    // The exception was thrown before this lock was taken, so releasing it during handling does
    // not poison.
    auto held = value.lock();  // taken while an exception is in flight
  }
  EXPECT_FALSE(value.lock().poisoned());
  EXPECT_THROW(
      {
        auto held = value.lock();
        throw std::logic_error("inside");
      },
      std::logic_error);
  EXPECT_TRUE(value.lock().poisoned());
}

TEST(ReportError, LogsACopyOnlyOnceDesktopStateIsRegistered) {
  AppHandle app;
  // The record is still built and returned though no state is there to log it.
  ErrorRecord before = report_error(app, "EARLY", "Not logged.");
  EXPECT_EQ(before.code, "EARLY");

  auto state = std::make_shared<DesktopState>("/nowhere", DesktopState::Settings{}, std::vector<ErrorRecord>{},
                                              DesktopState::History{});
  app.manage(state);
  ErrorRecord logged = report_error(app, "HISTORY_BUSY", "Logged.");
  auto records = state->issues.snapshot();
  ASSERT_EQ(records.size(), 1u);
  // The log holds a copy equal to the record returned to the caller.
  EXPECT_EQ(records[0], logged);
}

TEST(ReportError, SafeFromManyThreads) {
  AppHandle app;
  auto state = std::make_shared<DesktopState>("/nowhere", DesktopState::Settings{}, std::vector<ErrorRecord>{},
                                              DesktopState::History{});
  app.manage(state);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) report_error(app, "X", "y");
    });
  for (auto& t : threads) t.join();
  // 4 threads of 200 reports make 800, and the log ends at exactly its cap of 100.
  EXPECT_EQ(state->issues.snapshot().size(), 100u);
}

}  // namespace
}  // namespace velto
