// Lets a receiver's destructor wait out the server-point library's callbacks:
// a callback passes the gate for its whole run and does nothing once the gate
// is closed; Close waits until no callback is inside. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tarvel::status {

class ReceiverGate {
 public:
  ReceiverGate() = default;
  ReceiverGate(const ReceiverGate&) = delete;
  ReceiverGate& operator=(const ReceiverGate&) = delete;

  // Held by one callback for its run.
  class Pass {
   public:
    explicit Pass(ReceiverGate& gate);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    bool IsOpen() const { return open_; }

   private:
    ReceiverGate& gate_;
    bool open_;
  };

  // From now on every pass is closed; returns when the open ones are done.
  void Close();

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  uint32_t inside_ = 0;
  bool closed_ = false;
};

}  // namespace tarvel::status
