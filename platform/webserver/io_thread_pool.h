// The threads that run the server's io_context. Requests run inline on them, so a
// handler that blocks holds its thread. The base threads always run it; a monitor
// counts the requests that have run longer than a moment and lets as many standby
// threads join, which step back once those requests end. So the io_context is not
// crowded by idle threads, and blocking handlers never starve it. Thread-safe.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace webserver {

class IoThreadPool {
 public:
  // baseThreads run always; up to extraThreads more join for blocked requests.
  IoThreadPool(boost::asio::io_context& io, int baseThreads, int extraThreads);
  ~IoThreadPool();  // stops and joins
  IoThreadPool(const IoThreadPool&) = delete;
  IoThreadPool& operator=(const IoThreadPool&) = delete;

  void start();
  void stop();    // stops the io_context and joins every thread
  void detach();  // leaves the threads running (requests still in them); the pool is then unusable

  // Marks the calling thread as running a request for the scope's lifetime.
  class RequestScope {
   public:
    RequestScope();
    ~RequestScope();
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;
  };

 private:
  struct Slot {
    std::atomic<int64_t> requestStart{0};  // steady-clock microseconds; 0 outside a request
  };
  void halt(bool join);  // stops the io_context, then joins or detaches the threads
  void threadMain(Slot* slot);
  bool retire();  // steps back when more threads run than are needed
  void monitor();

  boost::asio::io_context& io_;
  const int base_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::thread> threads_;
  std::thread monitor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> active_{0};   // standby threads running the io_context
  std::atomic<int> desired_{0};  // as many as requests have been running long
  bool stopped_ = false;         // under mutex_
};

}  // namespace webserver
