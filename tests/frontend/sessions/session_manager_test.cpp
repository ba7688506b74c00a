/*
 * Drives the session quota through its manager, with a clock the tests supply, so ages and ties
 * are exact. Making room takes two steps: reserveSession takes a place, ending a session through
 * the caller's callback when the quota is full, and createReservedSession fills that place or
 * gives it back. Further tests let expiry callbacks, many threads and requests still in use act on
 * the same records, then compare the session and byte counts.
 */
#include "frontend/sessions/session_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontend/sessions/session_storage.h"
#include "service_model/common/options.h"
#include "webserver/ma_session.h"

namespace tarvel {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;

// Ids of four digits have one length, so their text order is their numeric order; the tie between
// s1000 and s1001 depends on that.
WString Id(int n) { return WString(("s" + std::to_string(1000 + n)).c_str()); }

class SessionManagerTest : public ::testing::Test {
 protected:
  // The quota's defaults: 500 bytes per session, 128 sessions, 300 s.
  SessionManager manager_{500, 128, 300, [this] { return now_; }};
  // Milliseconds, read through the manager's clock lambda, so a test moves time by assigning it.
  // It is initialised after manager_, whose constructor therefore must not ask for the time.
  uint32_t now_ = 1000;
  StatusChain status_;

  void Create(const WString& id, uint32_t maximumAgeMs, const wchar_t* host = L"127.0.0.1:8080") {
    manager_.createSession(maximumAgeMs, id, WString(host), status_);
    ASSERT_EQ(status_.code, 0);
  }
  std::string LeastTimeRemaining() {
    WString id, host;
    manager_.getSession_LeastTimeRemaining(id, host, status_);
    return hj::brx::NString(id).c_str() + std::string("@") + hj::brx::NString(host).c_str();
  }
};

TEST_F(SessionManagerTest, The129thSessionEvictsTheOneWithLeastTimeLeft) {
  for (int n = 0; n < 128; ++n) {
    // Creation stamps the session with this time. At the last one, 1127, s1077 has 60000 - 50 =
    // 59950 ms left and s1000, the next lowest, has 300000 - 127 = 299873, so the victim is
    // neither the oldest nor the newest.
    now_ = 1000 + n;
    Create(Id(n), n == 77 ? 60000 : 300000, n == 77 ? L"other:81" : L"127.0.0.1:8080");
  }
  EXPECT_FALSE(manager_.checkSessionAvailability(status_));
  std::string destroyed;
  // The callback receives the victim's host first and its id second; the odd host shows that both
  // come from the same record.
  EXPECT_TRUE(manager_.reserveSession(
      [&](const WString& host, const WString& id) {
        destroyed =
            hj::brx::NString(id).c_str() + std::string("@") + hj::brx::NString(host).c_str();
      },
      status_));
  EXPECT_EQ(destroyed, "s1077@other:81");
  EXPECT_FALSE(manager_.checkSessionAvailability(status_));  // its place is the new session's
  manager_.createReservedSession(300000, Id(200), WString(L"127.0.0.1:8080"), status_);
  EXPECT_EQ(manager_.currentSessionCount(), 128);
  EXPECT_EQ(status_.code, 0);
}

struct RemainingRow {
  const char* name;
  uint32_t firstAge, firstStart, secondAge, secondStart, now;
  const char* least;
};

TEST_F(SessionManagerTest, LeastTimeRemainingCountsExpiredSessionsAndTiesInIdOrder) {
  // Time left is the age minus the time since the last activity, and may go below zero: in the
  // fourth row 10 - 900 = -890 is less than 20 - 900 = -880. The difference is taken modulo 2^32,
  // so in the last row 0x100 - 0xFFFFFF00 is 512 and leaves 4488, against 5000 - 272 = 4728 for
  // s1001.
  const RemainingRow rows[] = {
      {"shorter age", 1000, 0, 5000, 0, 100, "s1000"},
      {"older activity", 5000, 100, 5000, 0, 200, "s1001"},
      {"tie goes to the first id", 5000, 0, 5000, 0, 10, "s1000"},
      {"both expired, the longer ago wins", 10, 0, 20, 0, 900, "s1000"},
      {"clock wrapped past 32 bits", 5000, 0xFFFFFF00u, 5000, 0xFFFFFFF0u, 0x100, "s1000"},
  };
  for (const RemainingRow& row : rows) {
    SCOPED_TRACE(row.name);
    SessionManager manager(500, 128, 300, [this] { return now_; });
    StatusChain status;
    now_ = row.firstStart;
    manager.createSession(row.firstAge, Id(0), WString(L"h"), status);
    now_ = row.secondStart;
    manager.createSession(row.secondAge, Id(1), WString(L"h"), status);
    now_ = row.now;
    WString id, host;
    manager.getSession_LeastTimeRemaining(id, host, status);
    EXPECT_STREQ(hj::brx::NString(id).c_str(), row.least);
    EXPECT_EQ(status.code, 0);
  }
}

TEST_F(SessionManagerTest, NoSessionGivesEmptyTexts) { EXPECT_EQ(LeastTimeRemaining(), "@"); }

TEST_F(SessionManagerTest, RefusesAWriteOverTheSessionShare) {
  Create(Id(1), 300000);
  // The second argument is a change, not a new total. From 496, 4 more reach exactly the 500
  // allowed and 5 more would make 501; the refusal is a false result, not an error status.
  manager_.updateCurrentUsage(Id(1), 496, status_);
  EXPECT_TRUE(manager_.checkStorageAvailability(Id(1), 4, status_));
  EXPECT_FALSE(manager_.checkStorageAvailability(Id(1), 5, status_));
  EXPECT_EQ(status_.code, 0);
}

TEST_F(SessionManagerTest, AccountsBytesOfWritesOverwritesAndDeletes) {
  Create(Id(1), 300000);
  Create(Id(2), 300000);
  manager_.updateCurrentUsage(Id(1), 4, status_);  // "ab" = "cd"
  // The caller passes just the difference between old and new length, so s1001 now holds 5 bytes
  // and, with the 10 of s1002, the total is 15.
  manager_.updateCurrentUsage(Id(1), 1, status_);  // "cd" becomes "cde"
  manager_.updateCurrentUsage(Id(2), 10, status_);
  EXPECT_EQ(manager_.currentBytes(), 15);
  manager_.updateCurrentUsage(Id(1), -5, status_);  // deleted
  EXPECT_EQ(manager_.currentBytes(), 10);
  manager_.deleteSession(Id(2), status_);  // takes its remaining bytes along
  EXPECT_EQ(manager_.currentBytes(), 0);
  EXPECT_EQ(manager_.currentSessionCount(), 1);
  EXPECT_EQ(status_.code, 0);
}

TEST_F(SessionManagerTest, UsageUpdatesRenewTheActivity) {
  Create(Id(1), 1000);
  now_ = 1500;
  Create(Id(2), 1000);
  now_ = 1900;
  // A change of 0 bytes still renews the activity. s1001 then has its full 1000 ms left and s1002
  // has 1000 - 400 = 600; without the renewal s1001 would have 100 and be the answer.
  manager_.updateCurrentUsage(Id(1), 0, status_);
  EXPECT_EQ(LeastTimeRemaining(), "s1002@127.0.0.1:8080");
}

TEST_F(SessionManagerTest, ReportsUnknownAndDuplicateSessions) {
  Create(Id(1), 1000);
  const struct {
    const char* name;
    void (*call)(SessionManager&, StatusChain&);
    int32_t code;
  } rows[] = {
      {"duplicate id, other case",
       [](SessionManager& m, StatusChain& s) {
         // s1001 exists already, and ids are compared without regard to case.
         m.createSession(1, WString(L"S1001"), WString(L"h"), s);
       },
       -67156},
      {"delete unknown", [](SessionManager& m, StatusChain& s) { m.deleteSession(Id(9), s); },
       -67306},
      {"update unknown",
       [](SessionManager& m, StatusChain& s) { m.updateCurrentUsage(Id(9), 1, s); }, -67306},
      {"storage of unknown",
       [](SessionManager& m, StatusChain& s) { m.checkStorageAvailability(Id(9), 1, s); }, -67306},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    StatusChain status;
    row.call(manager_, status);
    EXPECT_EQ(status.code, row.code);
    StatusChain failed;
    // With an error already in the chain, the same call must leave that code alone.
    failed.SetError(-1);
    row.call(manager_, failed);
    EXPECT_EQ(failed.code, -1);
  }
  EXPECT_EQ(manager_.currentSessionCount(), 1);
}

TEST(SessionManagerQuotaTest, TakesItsLimitsFromTheOptions) {
  belmix::Options options;
  StatusChain status;
  options.LoadDefaults(status);
  ASSERT_EQ(status.code, 0);
  const std::unique_ptr<SessionManager> manager = SessionManager::FromOptions(options);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->sessionMaxAgeSeconds(), 300);
  for (int n = 0; n < 128; ++n) {
    ASSERT_TRUE(manager->checkSessionAvailability(status)) << n;
    manager->createSession(1000, Id(n), WString(L"h"), status);
  }
  EXPECT_FALSE(manager->checkSessionAvailability(status));  // the 129th needs an eviction
  EXPECT_TRUE(manager->checkStorageAvailability(Id(0), 500, status));
  EXPECT_FALSE(manager->checkStorageAvailability(Id(0), 501, status));
}

TEST(SessionManagerQuotaTest, ComputesTheTotalIn64Bits) {
  // 2^30 bytes times 2^10 sessions is 2^40, whose low 32 bits are zero: a 32-bit total would leave
  // no room for a first session.
  SessionManager manager(1 << 30, 1 << 10, 300, [] { return 0u; });
  StatusChain status;
  EXPECT_TRUE(manager.checkSessionAvailability(status));
}

// A session the web server ended: its record and bytes leave the quota, so the
// next creation needs no eviction.
TEST_F(SessionManagerTest, AnExpiredSessionReleasesItsBytes) {
  SessionManager manager(500, 2, 300, [this] { return now_; });
  MaSession first("a1b2", 300, 0);
  mprCreatePropertyValue(first.getVariables(), "ab", mprCreateStringVar("cd", false));
  mprCreatePropertyValue(first.getVariables(), "name", mprCreateStringVar("value", false));
  manager.createSession(300000, WString(first.getId()), WString(L"h"), status_);
  // Names and values both count: ab and cd make 4, name and value make 9, together the 13 checked
  // below.
  manager.updateCurrentUsage(WString(first.getId()), SessionVariableBytes(&first), status_);
  manager.createSession(300000, WString(L"c3d4"), WString(L"h"), status_);
  EXPECT_EQ(manager.currentBytes(), 13);
  EXPECT_FALSE(manager.checkSessionAvailability(status_));

  ReleaseExpiredSession(&manager, &first);
  EXPECT_EQ(manager.currentBytes(), 0);
  EXPECT_EQ(manager.currentSessionCount(), 1);
  EXPECT_TRUE(manager.checkSessionAvailability(status_));
  ReleaseExpiredSession(&manager, &first);  // already gone: released once only
  EXPECT_EQ(manager.currentSessionCount(), 1);
  EXPECT_EQ(status_.code, 0);
}

// The web server may run a session's expiry callback while it destroys the
// session for an eviction, or only later: the record goes once either way and
// the new session is made.
TEST_F(SessionManagerTest, EvictionToleratesTheExpiryCallbackInEitherOrder) {
  for (const bool callbackFirst : {true, false}) {
    SCOPED_TRACE(callbackFirst ? "callback during the eviction" : "callback after it");
    SessionManager manager(500, 1, 300, [this] { return now_; });
    MaSession victim("a1b2", 300, 0);
    mprCreatePropertyValue(victim.getVariables(), "ab", mprCreateStringVar("cd", false));
    StatusChain status;
    manager.createSession(1000, WString(victim.getId()), WString(L"h"), status);
    manager.updateCurrentUsage(WString(victim.getId()), SessionVariableBytes(&victim), status);
    ASSERT_FALSE(manager.checkSessionAvailability(status));
    EXPECT_TRUE(manager.reserveSession(
        [&](const WString&, const WString&) {
          // This enters the manager again while reserveSession is still running, so the manager
          // must allow calls from inside the callback.
          if (callbackFirst) ReleaseExpiredSession(&manager, &victim);
        },
        status));
    // The late callback finds no record for a1b2 and must not take the place reserved meanwhile.
    if (!callbackFirst) ReleaseExpiredSession(&manager, &victim);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(manager.currentSessionCount(), 1);  // the place reserved for the new session
    EXPECT_EQ(manager.currentBytes(), 0);
    manager.createReservedSession(1000, WString(L"c3d4"), WString(L"h"), status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(manager.currentSessionCount(), 1);
  }
}

TEST_F(SessionManagerTest, ReservingWithRoomEndsNoSession) {
  bool called = false;
  EXPECT_TRUE(
      manager_.reserveSession([&](const WString&, const WString&) { called = true; }, status_));
  EXPECT_FALSE(called);
  EXPECT_EQ(status_.code, 0);
  // The reservation counts as a session although no record exists yet; that keeps a concurrent
  // creator from taking the same place.
  EXPECT_EQ(manager_.currentSessionCount(), 1);
  manager_.cancelReservation();  // the session was not made after all
  EXPECT_EQ(manager_.currentSessionCount(), 0);
}

// A reserved place that a duplicate id cannot fill is given back.
TEST_F(SessionManagerTest, AFailedReservedCreationGivesThePlaceBack) {
  Create(Id(1), 1000);
  ASSERT_TRUE(manager_.reserveSession([](const WString&, const WString&) {}, status_));
  // The count goes from 1 to 2 with the reservation and back to 1 on this failure, without a call
  // to cancelReservation.
  manager_.createReservedSession(1000, Id(1), WString(L"h"), status_);
  EXPECT_EQ(status_.code, -67156);
  EXPECT_EQ(manager_.currentSessionCount(), 1);
}

// Creators on many threads at once: the count never passes the maximum, each
// eviction ends a different session, and the count ends exact.
TEST(SessionManagerConcurrencyTest,
     ConcurrentCreatorsStayWithinTheMaximumAndEvictDifferentSessions) {
  constexpr int kMaximum = 16, kThreads = 8, kPerThread = 300;
  std::atomic<uint32_t> clock{0};
  SessionManager manager(500, kMaximum, 300, [&clock] { return clock.fetch_add(1); });
  std::mutex mutex;
  std::vector<std::string> evicted;
  std::atomic<int> highest{0};
  const auto observe = [&] {
    int seen = highest.load();
    const int now = manager.currentSessionCount();
    while (now > seen && !highest.compare_exchange_weak(seen, now)) {
    }
  };
  std::atomic<int> refused{0}, waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (--waiting; waiting.load() > 0;) std::this_thread::yield();  // all start together
      for (int n = 0; n < kPerThread; ++n) {
        StatusChain status;
        const bool reserved = manager.reserveSession(
            [&](const WString&, const WString& id) {
              // A chain of its own is needed: the record has left the quota, so deleteSession
              // reports -67306, which in status would count as a refusal.
              StatusChain callback;  // the expiry callback, which finds no record
              manager.deleteSession(id, callback);
              std::lock_guard<std::mutex> lock(mutex);
              evicted.emplace_back(hj::brx::NString(id).c_str());
            },
            status);
        observe();
        if (!reserved) {
          ++refused;
          continue;
        }
        const WString id(("t" + std::to_string(t) + "-" + std::to_string(n)).c_str());
        manager.createReservedSession(60000, id, WString(L"h"), status);
        observe();
        // createReservedSession leaves the session in use. Without this call sixteen sessions
        // would soon be in use and no place could be freed.
        manager.endUse(id);  // its request ends
        if (status.code != 0) ++refused;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(highest.load(), kMaximum);
  EXPECT_EQ(refused.load(), 0);  // fewer creators than places: one is always free to evict
  EXPECT_EQ(manager.currentSessionCount(), kMaximum);
  // Of 8 x 300 = 2400 sessions 16 remain, so 2384 were evicted. Ids are unique, so after sorting
  // two equal neighbours would mean a session was ended twice.
  EXPECT_EQ(evicted.size(), static_cast<size_t>(kThreads * kPerThread - kMaximum));
  std::sort(evicted.begin(), evicted.end());
  EXPECT_TRUE(std::adjacent_find(evicted.begin(), evicted.end()) == evicted.end())
      << "a session evicted twice";
}

// Which session makes room: the least time left, but never one a running
// request uses, and sessions used again after their first request only when
// no other is left.
TEST_F(SessionManagerTest, EvictionSparesSessionsInUseAndThoseUsedAgain) {
  // How far a session's requests have got: made and never used again, used again and finished,
  // still used by a later request, or still used by the request that made it.
  enum Use { kMadeOnly, kUsedAgain, kInUse, kMakerRunning };
  const struct {
    const char* name;
    Use first;   // s1000, 1 s of time
    Use second;  // s1001, 5 s of time
    const char* evicted;
  } rows[] = {
      {"least time left", kMadeOnly, kMadeOnly, "s1000"},
      {"a session in use stays", kInUse, kMadeOnly, "s1001"},
      {"the request making it still runs", kMakerRunning, kMadeOnly, "s1001"},
      {"used again goes after made only", kUsedAgain, kMadeOnly, "s1001"},
      {"both used again: least time left", kUsedAgain, kUsedAgain, "s1000"},
      {"used again goes when no other can", kUsedAgain, kInUse, "s1000"},
      {"every session in use", kInUse, kMakerRunning, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The clock stands still at 0, so the time left is the age itself: 1000 for s1000 and 5000 for
    // s1001.
    SessionManager manager(500, 2, 300, [] { return 0u; });
    StatusChain status;
    const Use uses[] = {row.first, row.second};
    for (int n = 0; n < 2; ++n) {
      const uint32_t age = n == 0 ? 1000 : 5000;
      // The reserved way marks the session as in use from its creation; createSession leaves it
      // free until beginUse.
      if (uses[n] == kMakerRunning) {
        ASSERT_TRUE(manager.reserveSession([](const WString&, const WString&) {}, status));
        manager.createReservedSession(age, Id(n), WString(L"h"), status);
        continue;
      }
      manager.createSession(age, Id(n), WString(L"h"), status);
      if (uses[n] != kMadeOnly) manager.beginUse(Id(n));
      if (uses[n] == kUsedAgain) manager.endUse(Id(n));
    }
    ASSERT_EQ(status.code, 0);
    std::string destroyed;
    const bool reserved = manager.reserveSession(
        [&](const WString&, const WString& id) { destroyed = hj::brx::NString(id).c_str(); },
        status);
    EXPECT_EQ(destroyed, row.evicted);
    // Both places are taken, so a reservation succeeds exactly when a victim is found; otherwise
    // the status is -67302 and the empty text shows that the callback was not run.
    EXPECT_EQ(reserved, *row.evicted != '\0');
    EXPECT_EQ(status.code, reserved ? 0 : -67302);
    EXPECT_EQ(manager.currentSessionCount(), 2);
  }
}

TEST(SessionCookieLineTest, HasTheExactText) {
  EXPECT_EQ(FormatSessionCookieLine("0123abcd", false),
            "Set-Cookie: _appwebSessionId_=0123abcd; path=/; ");
  EXPECT_EQ(FormatSessionCookieLine("0123abcd", true),
            "Set-Cookie: _appwebSessionId_=0123abcd; path=/; secure");
  // An id longer than the line may be gives a shortened line instead of an error.
  EXPECT_EQ(FormatSessionCookieLine(std::string(9000, 'x').c_str(), false).size(), 8191u);
}

}  // namespace
}  // namespace tarvel
