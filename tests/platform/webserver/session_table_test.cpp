// Sessions of a host: expiry, holders, eviction, owners of the variables and ids.
#include "session_table.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <vector>

namespace webserver {
namespace {

// Tests the session table directly, without a server. Time is passed in as a number of
// milliseconds, so expiry is checked to the millisecond without waiting. Sessions made through the
// fixture's Create carry a callback that adds their id to the current test's list; a static
// pointer leads to that list, because the callback is a plain function that receives only the
// session. Holders are told apart by the owner pointer given to create, acquire and release.
struct Expiries {
  std::vector<std::string> ids;
  // Reads the id from the session, so the table must call back while the session still exists.
  static void Record(void* arg) { Current()->ids.push_back(static_cast<MaSession*>(arg)->getId()); }
  static Expiries*& Current() {
    static Expiries* current = nullptr;
    return current;
  }
};

class SessionTableTest : public ::testing::Test {
 protected:
  void SetUp() override { Expiries::Current() = &expiries_; }
  // Tables are local to the test bodies and are gone by now, so a callback made while one is
  // destroyed still finds the list.
  void TearDown() override { Expiries::Current() = nullptr; }

  MaSession* Create(SessionTable& table, int timeout, MprTime now, const MaRequest* owner) {
    MaSession* session = table.create(timeout, now, owner);
    // create gives null when the table is full and every session is in use.
    if (session != nullptr) session->setExpiryCallback(&Expiries::Record, session);
    return session;
  }

  Expiries expiries_;
  // No request lives at these addresses: the table may compare owners but must not read through
  // them.
  const MaRequest* requestA = reinterpret_cast<const MaRequest*>(0x10);
  const MaRequest* requestB = reinterpret_cast<const MaRequest*>(0x20);
};

TEST_F(SessionTableTest, IdleSessionExpiresOnceAfterItsTimeout) {
  SessionTable table(10, 60);
  MaSession* session = Create(table, 2, 1000, requestA);
  const std::string id = session->getId();
  table.release(session, requestA);
  table.sweep(3000);  // exactly the timeout: still alive
  EXPECT_TRUE(expiries_.ids.empty());
  // Attaching at 3000 renews the session: its limit moves from 1000 + 2000 = 3000 to 5000, so the
  // sweep at 5001 ends it.
  EXPECT_EQ(table.attach(id, 3000), session);
  // A hold taken by attach alone has no owner of the variables, so it is let go with null.
  table.release(session, nullptr);
  table.sweep(5001);
  ASSERT_EQ(expiries_.ids, std::vector<std::string>{id});
  EXPECT_EQ(table.attach(id, 5001), nullptr);
  table.sweep(9000);
  EXPECT_EQ(expiries_.ids.size(), 1u);
}

TEST_F(SessionTableTest, SessionInUseIsNotExpiredAndEndsWhenLetGo) {
  SessionTable table(10, 60);
  MaSession* session = Create(table, 1, 0, requestA);
  table.sweep(10000);  // held by request A
  EXPECT_TRUE(expiries_.ids.empty());
  // Takes the session out of the table at once, but the callback waits until the last holder lets
  // go.
  table.destroy(session);
  EXPECT_TRUE(expiries_.ids.empty());  // A still holds it
  EXPECT_EQ(table.table()->getNumItems(), 0);
  table.release(session, requestA);
  EXPECT_EQ(expiries_.ids.size(), 1u);
  table.destroy(session);  // no longer in the table: ignored
  EXPECT_EQ(expiries_.ids.size(), 1u);
}

TEST_F(SessionTableTest, FullTableEndsTheLongestIdleFreeSession) {
  SessionTable table(2, 60);
  MaSession* old = Create(table, 60, 100, requestA);
  table.release(old, requestA);
  MaSession* held = Create(table, 60, 50, requestB);  // older, but in use
  // The table holds two, so this creation must end one. held dates from 50 and old from 100, but
  // held is in use, so old goes.
  MaSession* fresh = Create(table, 60, 200, requestA);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(expiries_.ids.size(), 1u);
  EXPECT_EQ(table.table()->getNumItems(), 2);
  EXPECT_EQ(table.create(60, 300, requestA), nullptr);  // both in use
  table.release(held, requestB);
  table.release(fresh, requestA);
}

// A full table ends the session let go of longest ago without looking at the
// others, however many there are; the sessions in use stay.
TEST_F(SessionTableTest, FullTableEvictsWithoutAWalkOfTheTable) {
  constexpr int kSessions = 1000, kCreations = 100;
  SessionTable table(kSessions, 60);
  std::vector<std::string> ids;
  for (int n = 0; n < kSessions; ++n) {
    MaSession* session = Create(table, 60, n, requestA);
    ids.push_back(session->getId());
    // Sessions are let go in the order of their creation, which makes ids[1] the longest idle.
    if (n != 0) table.release(session, requestA);  // the first stays in use
  }
  for (int n = 0; n < kCreations; ++n)
    table.release(Create(table, 60, kSessions + n, requestB), requestB);
  // One session examined for each creation, 100 in all, where a walk of the table would look at up
  // to 1000 each time.
  EXPECT_EQ(table.sessionsExaminedForTest(), static_cast<size_t>(kCreations));
  // The evicted sessions are ids[1] to ids[100], in that order; ids[0] is passed over because it
  // is held.
  EXPECT_EQ(expiries_.ids, std::vector<std::string>(ids.begin() + 1, ids.begin() + 1 + kCreations));
  EXPECT_EQ(table.table()->getNumItems(), kSessions);
  MaSession* first = table.attach(ids[0], 0);
  EXPECT_NE(first, nullptr);
  table.release(first, nullptr);
  // Ends the hold that creation gave to request A; the line before ended only the one from attach.
  table.release(first, requestA);
}

TEST_F(SessionTableTest, MalformedOrUnknownIdsFindNothing) {
  SessionTable table(10, 60);
  // The third id has the right length but upper-case digits; the last is well formed but was never
  // given out.
  for (const char* id :
       {"", "short", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcdef"}) {
    EXPECT_EQ(table.attach(id, 0), nullptr) << id;
  }
}

TEST_F(SessionTableTest, SecondRequestWaitsForTheVariables) {
  SessionTable table(10, 60);
  MaSession* session = Create(table, 60, 0, requestA);
  ASSERT_EQ(table.attach(session->getId(), 0), session);
  // Attaching gave a second hold but not the variables, which request A still owns, so this runs
  // into its 10 ms limit.
  EXPECT_FALSE(table.acquire(session, requestB, std::chrono::milliseconds(10)));
  auto waiting = std::async(std::launch::async, [&] {
    return table.acquire(session, requestB, std::chrono::seconds(5));
  });
  // It does not matter whether the other thread is already waiting: acquire succeeds either way
  // once A lets go.
  table.release(session, requestA);
  EXPECT_TRUE(waiting.get());
  table.release(session, requestB);
  table.destroyAll();
  EXPECT_EQ(expiries_.ids.size(), 1u);
}

TEST_F(SessionTableTest, ThrowingCallbackLeavesTheOtherSessionsToEnd) {
  SessionTable table(10, 60);
  MaSession* failing = table.create(60, 0, requestA);
  failing->setExpiryCallback([](void*) { throw std::runtime_error("callback failure"); }, nullptr);
  table.release(failing, requestA);
  MaSession* other = Create(table, 60, 0, requestB);
  const std::string otherId = other->getId();
  table.release(other, requestB);
  table.destroyAll();  // walks in id order, so either one may end first
  // The failing session's callback throws without recording anything, so only the other id is
  // expected. destroyAll must catch the exception and go on.
  EXPECT_EQ(expiries_.ids, std::vector<std::string>{otherId});
  EXPECT_EQ(table.table()->getNumItems(), 0);
}

TEST_F(SessionTableTest, IdsAreRandomHex) {
  const std::string first = SessionTable::NewId(), second = SessionTable::NewId();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace webserver
