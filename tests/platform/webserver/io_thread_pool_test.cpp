/*
 * Checks that the pool brings in further threads while requests block, and that it deals its
 * io_contexts out in rotation.
 */
#include "io_thread_pool.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <future>

namespace webserver {
namespace {

TEST(IoThreadPoolTest, BlockedRequestsBringStandbyThreadsIn) {
  // One base thread and up to three standby threads: three blocked tasks leave the fourth thread
  // for the last post.
  IoThreadPool pool(1, 3);
  boost::asio::io_context& io = pool.mainContext();
  pool.start();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < 3; ++i) {
    boost::asio::post(io, [released] {
      const IoThreadPool::RequestScope blocking;
      released.wait();
    });
  }
  std::promise<void> ran;
  boost::asio::post(io, [&ran] { ran.set_value(); });
  // Only the one base thread would never get here while three requests block.
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The tasks wait on this promise and could not finish during stop() without it.
  release.set_value();
  pool.stop();
}

TEST(IoThreadPoolTest, ConnectionsTakeTheIoContextsInTurn) {
  IoThreadPool pool(3, 0);
  boost::asio::io_context* first = &pool.connectionContext();
  EXPECT_NE(&pool.connectionContext(), first);
  EXPECT_NE(&pool.connectionContext(), first);
  // With three io_contexts the fourth call comes round to the first again.
  EXPECT_EQ(&pool.connectionContext(), first);
}

}  // namespace
}  // namespace webserver
