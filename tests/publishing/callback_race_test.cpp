// The library's worker thread calls receivers back while the entries that
// own them are deleted on another thread: no callback may touch a deleted
// entry. Meant to run clean under AddressSanitizer and ThreadSanitizer.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarvel::status::testing
