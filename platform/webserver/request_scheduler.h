// Bounds the requests that run at once (the worker slots) and the requests waiting
// for a slot. A request that finds a free slot runs on the thread that admitted it;
// a queued one is resumed by the thread whose request ends, which hands its slot on.
// Thread-safe.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace webserver {

class RequestScheduler {
 public:
  RequestScheduler(int slots, int queueLimit) : slots_(slots), queueLimit_(queueLimit) {}

  enum class Admission { kRunNow, kQueued, kRefused };

  // kRunNow: the caller holds a slot. kQueued: resume will be called with a slot
  // later. kRefused: the queue is full.
  Admission admit(std::function<void()> resume);
  // Takes a free slot if there is one, without making a resume function.
  bool tryAcquire();
  // Ends the caller's hold of a slot, handing it to the oldest queued request.
  void release();

 private:
  std::mutex mutex_;
  const int slots_;
  const int queueLimit_;
  int running_ = 0;
  std::deque<std::function<void()>> waiting_;
};

}  // namespace webserver
