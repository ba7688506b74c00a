// The publisher of an entry's points: an event writes at most one pass, and
// what other threads mark meanwhile reaches the library through the writer
// thread.
#include "publishing/point_publisher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarvel::status::testing {
namespace {

// Records each pass with its thread; the first pass waits until it is let go.
class Recorder {
 public:
  void Write(uint32_t take) {
    std::unique_lock<std::mutex> lock(lock_);
    passes_.emplace_back(std::this_thread::get_id(), take);
    changed_.notify_all();
    changed_.wait(lock, [&] { return passes_.size() > 1 || released_; });
  }
  void AwaitFirstPass() {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [&] { return !passes_.empty(); });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(lock_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::pair<std::thread::id, uint32_t>> Passes() {
    std::lock_guard<std::mutex> lock(lock_);
    return passes_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::pair<std::thread::id, uint32_t>> passes_;
  bool released_ = false;
};

TEST(PointPublisher, AnEventWritesOnePassAndLeavesLaterMarksToTheWriter) {
  PointWriter writer;
  Recorder recorder;
  PointPublisher publisher(writer,
                           [&](uint32_t take, hj::brx::StatusChain&) { recorder.Write(take); });
  std::thread::id first;
  std::thread event([&] {
    first = std::this_thread::get_id();
    hj::brx::StatusChain status;
    publisher.Publish(1, status);
  });
  recorder.AwaitFirstPass();
  hj::brx::StatusChain status;
  publisher.Publish(2, status);  // only marks: the first event is publishing
  publisher.Publish(4, status);
  recorder.Release();
  event.join();
  writer.WaitUntilIdleForTest();
  const auto passes = recorder.Passes();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0], std::make_pair(first, 1u));
  EXPECT_EQ(passes[1].second, 6u) << "the later marks in one pass";
  EXPECT_NE(passes[1].first, first) << "the first event wrote more than its pass";
  EXPECT_NE(passes[1].first, std::this_thread::get_id()) << "a marking event wrote";
  publisher.Stop();
}

// An event that finds nobody at work writes its points before it returns.
TEST(PointPublisher, ALoneEventWritesItsOwnPoints) {
  PointWriter writer;
  std::vector<uint32_t> passes;
  PointPublisher publisher(writer,
                           [&](uint32_t take, hj::brx::StatusChain&) { passes.push_back(take); });
  hj::brx::StatusChain status;
  publisher.Publish(3, status);
  publisher.Publish(4, status);
  EXPECT_EQ(passes, std::vector<uint32_t>({3, 4}));
  publisher.Stop();
}

}  // namespace
}  // namespace tarvel::status::testing
