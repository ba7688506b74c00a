#include "io_thread_pool.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <future>

namespace webserver {
namespace {

TEST(IoThreadPoolTest, BlockedRequestsBringStandbyThreadsIn) {
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  IoThreadPool pool(io, 1, 3);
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
  release.set_value();
  work.reset();
  pool.stop();
}

}  // namespace
}  // namespace webserver
