#include "hj/brx/osdep/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/scoped_lock.h"

namespace hj::brx::osdep {
namespace {

// Waits (without limit) until done() holds; a failing test ends at the
// harness's time-out instead of asserting on a time.
template <typename Done>
void WaitUntil(Done done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs work on a thread of its own; false when it is still blocked after a
// generous while (a deadlock). The thread shares what work captures, so a
// blocked one touches nothing the test frees.
template <typename Work>
bool FinishesOnAnotherThread(Work work) {
  const auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([work, done] {
    work();
    done->set_value();
  }).detach();
  return finished.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

struct StateRow {
  const char* name;
  bool manualReset;
  bool initialState;
  bool first;   // Wait(0)
  bool second;  // Wait(0) again
};

TEST(EventTest, ZeroWaitReportsAndTakesTheState) {
  const StateRow rows[] = {
      {"auto, unset", false, false, false, false},
      {"auto, set: the first wait takes it", false, true, true, false},
      {"manual, unset", true, false, false, false},
      {"manual, set: stays set", true, true, true, true},
  };
  for (const StateRow& row : rows) {
    SCOPED_TRACE(row.name);
    Event event(row.manualReset, row.initialState);
    EXPECT_EQ(event.Wait(0), row.first);
    EXPECT_EQ(event.Wait(0), row.second);
  }
}

TEST(EventTest, ResetClearsAManualEvent) {
  Event event(true, true);
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
}

TEST(EventTest, TimedWaitThatTimesOutReturnsFalse) {
  Event event(false, false);
  EXPECT_FALSE(event.Wait(20));
}

TEST(EventTest, SetFromAnotherThreadEndsAWait) {
  Event event(false, false);
  std::thread setter([&event] { event.Set(); });
  EXPECT_TRUE(event.Wait(Event::kInfinite));
  setter.join();
}

TEST(EventTest, AutoResetReleasesOneWaiterPerSet) {
  Event event(false, false);
  std::atomic<int> waiting{0};
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      ++waiting;
      event.Wait();
      ++released;
    });
  }
  WaitUntil([&] { return waiting == 3; });
  event.Set();
  WaitUntil([&] { return released >= 1; });
  EXPECT_FALSE(event.Wait(0));  // the released waiter took the signal
  // Each further Set releases exactly one more: a Set that had released
  // several would leave too few waiters for the Sets that follow.
  for (int next = 2; next <= 3; ++next) {
    EXPECT_EQ(released, next - 1);
    event.Set();
    WaitUntil([&] { return released >= next; });
  }
  EXPECT_EQ(released, 3);
  for (std::thread& waiter : waiters) waiter.join();
}

TEST(EventTest, ManualResetReleasesEveryWaiter) {
  Event event(true, false);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&event] { event.Wait(); });
  event.Set();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_TRUE(event.Wait(0));
}

TEST(CriticalSectionTest, OneThreadReentersItsLock) {
  const auto section = std::make_shared<CriticalSection>();
  EXPECT_TRUE(FinishesOnAnotherThread([section] {
    ScopedLock outer(*section);
    ScopedLock inner(*section);
    section->Lock();
    section->Unlock();
  }));
  EXPECT_TRUE(FinishesOnAnotherThread([section] { ScopedLock again(*section); }));
}

TEST(CriticalSectionTest, ExcludesOtherThreads) {
  CriticalSection section;
  long long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        ScopedLock lock(section);
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
}

TEST(ScopedLockTest, ExceptionLeavingTheScopeReleasesTheLock) {
  const auto section = std::make_shared<CriticalSection>();
  try {
    ScopedLock lock(*section);
    throw 1;
  } catch (int) {
  }
  EXPECT_TRUE(FinishesOnAnotherThread([section] { ScopedLock lock(*section); }));
}

}  // namespace
}  // namespace hj::brx::osdep
