// Lets another thread abort one web-method call: the request's client has
// gone, or the host shuts down. The request owns it and hands it to the call,
// which attaches its instance while it runs; an abort that comes before the
// instance is there, or between two instances, stays and aborts the next at
// once. Abort is safe from any thread and never waits for the engine.
#pragma once

#include <mutex>

namespace tarvel {

class TavInstance;

class TavCallAbort {
 public:
  TavCallAbort() = default;
  TavCallAbort(const TavCallAbort&) = delete;
  TavCallAbort& operator=(const TavCallAbort&) = delete;

  void Abort();

  // The call's side: Attach before the run (an abort already asked for
  // reaches the instance at once), Detach before the instance goes.
  void Attach(TavInstance* instance);
  void Detach();

 private:
  std::mutex mutex_;
  bool aborted_ = false;
  TavInstance* instance_ = nullptr;
};

}  // namespace tarvel
