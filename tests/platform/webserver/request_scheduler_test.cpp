/*
 * Checks the counting that limits how many requests run and how many wait. A request runs at once,
 * is queued with a callback, or is refused. release() hands the slot to the oldest waiting
 * callback and frees it only when none waits.
 */
#include "request_scheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace webserver {
namespace {

using Admission = RequestScheduler::Admission;

TEST(RequestSchedulerTest, TryAcquireTakesOnlyAFreeSlot) {
  RequestScheduler scheduler(1, 1);
  EXPECT_TRUE(scheduler.tryAcquire());
  EXPECT_FALSE(scheduler.tryAcquire());
  EXPECT_EQ(scheduler.admit([] {}), Admission::kQueued);
  scheduler.release();  // to the queued one
  // The slot passed straight to the queued request, so it was never free; the second release()
  // gives back that request's turn.
  EXPECT_FALSE(scheduler.tryAcquire());
  scheduler.release();
  EXPECT_TRUE(scheduler.tryAcquire());
}

TEST(RequestSchedulerTest, RunsQueuesAndRefuses) {
  RequestScheduler scheduler(2, 2);
  std::vector<int> resumed;
  // Each callback records its number, which shows both who was resumed and in what order.
  auto resume = [&resumed](int id) { return [&resumed, id] { resumed.push_back(id); }; };
  EXPECT_EQ(scheduler.admit(resume(1)), Admission::kRunNow);
  EXPECT_EQ(scheduler.admit(resume(2)), Admission::kRunNow);
  EXPECT_EQ(scheduler.admit(resume(3)), Admission::kQueued);
  EXPECT_EQ(scheduler.admit(resume(4)), Admission::kQueued);
  EXPECT_EQ(scheduler.admit(resume(5)), Admission::kRefused);
  scheduler.release();  // hands the slot to the oldest waiting request
  EXPECT_EQ(resumed, std::vector<int>{3});
  EXPECT_EQ(scheduler.admit(resume(6)), Admission::kQueued);  // both slots still taken
  scheduler.release();
  scheduler.release();
  // Two releases resumed 4 and 6 in order of arrival, yet both slots are still taken. Two more are
  // needed before 7 can run at once.
  EXPECT_EQ(resumed, (std::vector<int>{3, 4, 6}));
  scheduler.release();
  scheduler.release();
  EXPECT_EQ(scheduler.admit(resume(7)), Admission::kRunNow);  // every slot came back
  EXPECT_EQ(scheduler.admit(resume(8)), Admission::kRunNow);
  EXPECT_EQ(scheduler.admit(resume(9)), Admission::kQueued);
  EXPECT_EQ(resumed, (std::vector<int>{3, 4, 6}));
}

}  // namespace
}  // namespace webserver
