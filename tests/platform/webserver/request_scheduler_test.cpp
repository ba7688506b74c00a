#include "request_scheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace webserver {
namespace {

TEST(RequestSchedulerTest, RunsQueuesAndRefuses) {
  RequestScheduler scheduler(2, 2);
  std::vector<int> resumed;
  using Admission = RequestScheduler::Admission;
  EXPECT_EQ(scheduler.admit([&] { resumed.push_back(1); }), Admission::kRunNow);
  EXPECT_EQ(scheduler.admit([&] { resumed.push_back(2); }), Admission::kRunNow);
  EXPECT_EQ(scheduler.admit([&] { resumed.push_back(3); }), Admission::kQueued);
  EXPECT_EQ(scheduler.admit([&] { resumed.push_back(4); }), Admission::kQueued);
  EXPECT_EQ(scheduler.admit([&] { resumed.push_back(5); }), Admission::kRefused);
  scheduler.release();  // hands the slot to the oldest waiting request
  EXPECT_EQ(resumed, std::vector<int>{3});
  EXPECT_EQ(scheduler.running(), 2);
  scheduler.release();
  scheduler.release();
  scheduler.release();
  EXPECT_EQ(resumed, (std::vector<int>{3, 4}));
  EXPECT_EQ(scheduler.running(), 0);
  EXPECT_EQ(scheduler.queued(), 0);
}

}  // namespace
}  // namespace webserver
