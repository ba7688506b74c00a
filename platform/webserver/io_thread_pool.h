// The threads that run the server's I/O. Each base thread runs an io_context of
// its own, so that a connection's events are handled where they arrive, with no
// hand-over between threads; connections are spread over them in turn. Requests
// run inline, so a handler that blocks holds its thread: a monitor counts, per
// io_context, the requests that have run longer than a moment and lets as many
// standby threads join that io_context, which step back once those requests end.
// Thread-safe.
#pragma once

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace webserver {

class IoThreadPool {
 public:
  // baseThreads (and io_contexts) run always; up to extraThreads more join for
  // blocked requests.
  IoThreadPool(int baseThreads, int extraThreads);
  ~IoThreadPool();  // stops and joins
  IoThreadPool(const IoThreadPool&) = delete;
  IoThreadPool& operator=(const IoThreadPool&) = delete;

  // For listeners and server timers.
  boost::asio::io_context& mainContext() { return contexts_.front()->io; }
  // The io_context for the next connection, in turn.
  boost::asio::io_context& connectionContext();

  void start();
  void stop();    // stops the io_contexts and joins every thread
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
  struct Context {
    boost::asio::io_context io;
    // Opens the reactor's descriptors now rather than at the first connection.
    boost::asio::steady_timer reactor{io};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{
        io.get_executor()};
    std::atomic<int> active{0};   // standby threads running it
    std::atomic<int> desired{0};  // as many as its requests have been running long
  };
  struct Slot {
    std::atomic<int64_t> requestStart{0};  // steady-clock microseconds; 0 outside a request
    std::atomic<int> context{-1};          // the io_context the thread runs, -1 none
  };
  void halt(bool join);  // stops the io_contexts, then joins or detaches the threads
  void threadMain(Slot* slot);
  bool retire(Context& context);  // steps back when more threads run it than are needed
  void monitor();

  const size_t extra_;
  std::vector<std::unique_ptr<Context>> contexts_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::thread> threads_;
  std::thread monitor_;
  std::atomic<size_t> nextContext_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;  // under mutex_
};

}  // namespace webserver
