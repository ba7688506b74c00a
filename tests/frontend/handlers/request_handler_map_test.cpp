// The registry of live requests: lookups, unknown ids, and an erase that waits
// for the lookups still using the handler.
#include "frontend/handlers/request_handler_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "frontend/common/frontend_status.h"

namespace {

tarvel::WebServiceRequestHandler* FakeHandler(uintptr_t n) {
  return reinterpret_cast<tarvel::WebServiceRequestHandler*>(n);
}

TEST(RequestHandlerMapTest, FindsLiveIdsOnly) {
  tarvel::RequestHandlerMap map;
  ASSERT_TRUE(map.InsertForTest(1, FakeHandler(0x10)));
  EXPECT_FALSE(map.InsertForTest(1, FakeHandler(0x20)));
  hj::brx::StatusChain status;
  EXPECT_EQ(map.Find(1, status).get(), FakeHandler(0x10));
  EXPECT_FALSE(map.Find(2, status));
  EXPECT_EQ(status.code, tarvel::kStatusInvalidRequestId);
  hj::brx::StatusChain failed;
  failed.SetCode(-1);
  EXPECT_FALSE(map.Find(1, failed));
  EXPECT_EQ(failed.code, -1);
  map.Erase(1);
  hj::brx::StatusChain after;
  EXPECT_FALSE(map.Find(1, after));
  EXPECT_EQ(after.code, tarvel::kStatusInvalidRequestId);
}

TEST(RequestHandlerMapTest, EraseWaitsForTheLastUse) {
  tarvel::RequestHandlerMap map;
  map.InsertForTest(5, FakeHandler(0x10));
  hj::brx::StatusChain status;
  tarvel::RequestHandlerUse use = map.Find(5, status);
  ASSERT_TRUE(use);
  std::atomic<bool> erased{false};
  std::promise<void> started;
  std::thread eraser([&] {
    started.set_value();
    map.Erase(5);
    erased = true;
  });
  started.get_future().wait();
  // A new lookup already misses the id while the erase waits for the old use.
  hj::brx::StatusChain later;
  while (map.Find(5, later)) later.SetCode(0);
  EXPECT_EQ(later.code, tarvel::kStatusInvalidRequestId);
  EXPECT_FALSE(erased);
  EXPECT_EQ(map.size(), 1u);
  use = tarvel::RequestHandlerUse();
  eraser.join();
  EXPECT_TRUE(erased);
  EXPECT_EQ(map.size(), 0u);
}

}  // namespace
