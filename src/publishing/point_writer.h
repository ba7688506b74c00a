// The status manager's writer thread: writes the points that events marked
// while another thread was publishing, one pass per entry in turn, so a Tav
// call's event never waits for other calls' writes. Thread-safe; outlives
// every publisher that posts to it.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tarvel::status {

class PointPublisher;

class PointWriter {
 public:
  PointWriter();
  ~PointWriter();  // publishers still waiting are dropped
  PointWriter(const PointWriter&) = delete;
  PointWriter& operator=(const PointWriter&) = delete;

  // The publisher has points left and keeps its part until they are written.
  void Post(PointPublisher* publisher);
  // Returns once the publisher is neither written nor waiting.
  void Forget(PointPublisher* publisher);
  // Returns once nothing waits or is written.
  void WaitUntilIdleForTest();

 private:
  void Run();

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;  // a pass has ended
  std::deque<PointPublisher*> waiting_;
  PointPublisher* writing_ = nullptr;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is in place
};

}  // namespace tarvel::status
