// The library's worker thread calls receivers back while the entries that
// own them are deleted on another thread: no callback may touch a deleted
// entry. Meant to run clean under AddressSanitizer and ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "publishing/status_fixture.h"

namespace tarvel::status::testing {
namespace {

class CallbackRaceTest : public StatusFixture {};

TEST_F(CallbackRaceTest, CallbacksRacingUnload) {
  Start();
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    manager_->EventServiceLoaded(Service(2990, L"Calc", scratch_.Path()));
    manager_->EventServiceLoaded(Service(2991, L"Echo", scratch_.Path()));
    points_.Post(kServerPointStartPublishing, 2);
    points_.Post(kServerPointRequestDataChange, 1);
    manager_->EventTavInstanceBegin(2990, hj::brx::WString(L"Add"));
    manager_->EventServiceStopped(2990);
    manager_->EventServiceUnloaded(2991);
    points_.Drain();
    ASSERT_EQ(points_.LivePoints(), 2u);
  }
}

TEST_F(CallbackRaceTest, CallbacksRacingTheManagersEnd) {
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    Start();
    manager_->EventServiceLoaded(Service(2990, L"Calc", scratch_.Path()));
    points_.Post(kServerPointStartPublishing, 3);
    manager_.reset();
    points_.Drain();
    ASSERT_EQ(points_.LivePoints(), 0u);
  }
}

// The first virtual host's port arrives while the library publishes the root
// points on its own thread.
TEST_F(CallbackRaceTest, PortArrivesWhileTheLibraryPublishes) {
  Start();
  points_.Post(kServerPointStartPublishing, 100);
  std::thread host([this] {
    manager_->SetServerPort("");
    manager_->SetServerPort("8080");
    manager_->SetServerPort("80");
  });
  host.join();
  points_.Drain();
  points_.Run(kServerPointStartPublishing);
  EXPECT_EQ(points_.Text(kRoot + L"AdminServer"), L"8080");
}

// Overlapping calls of one Tav on several threads while the library publishes:
// once all have ended, the points hold the final counts and IsExecuting false.
TEST_F(CallbackRaceTest, ConcurrentCallsPublishTheirFinalValues) {
  Start();
  manager_->EventServiceLoaded(Service(2990, L"Calc", scratch_.Path()));
  constexpr int kThreads = 8;
  constexpr int kCalls = 200;
  points_.Post(kServerPointStartPublishing, 50);
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([this] {
      const hj::brx::WString add(L"Add");
      for (int i = 0; i < kCalls; ++i) {
        manager_->EventTavInstanceBegin(2990, add);
        manager_->EventTavInstanceEnd(2990, add, hj::brx::AbsTime(1));
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  manager_->WaitForWritesForTest();
  points_.Drain();
  const std::wstring add = kRoot + L"Calc\\Tavs\\Add\\";
  EXPECT_EQ(Number(add + L"InvokeCount"), kThreads * kCalls);
  EXPECT_EQ(Number(kRoot + L"Calc\\TotalInvokeCount"), kThreads * kCalls);
  EXPECT_FALSE(Flag(add + L"IsExecuting"));
  EXPECT_EQ(Number(add + L"_TimeStats\\MinInvokeDurationMsec"), 1000.0);
}

}  // namespace
}  // namespace tarvel::status::testing
