// The maker's socket library "RIVAVE", loaded by its name through the system's
// library search: Start and End call its start and end entries (ordinals 2 and
// 1 of the original). A library or entry that is missing is ignored, as every
// result of these calls is. One owner, one thread.
#pragma once

#include "hj/brx/osdep/shared_library.h"

namespace ukm {

class SocketLibrary {
 public:
  SocketLibrary();
  SocketLibrary(const SocketLibrary&) = delete;
  SocketLibrary& operator=(const SocketLibrary&) = delete;

  void Start() const { Call(start_); }
  void End() const { Call(end_); }

 private:
  using Entry = void (*)();
  static void Call(Entry entry) {
    if (entry != nullptr) entry();
  }

  hj::brx::osdep::SharedLibrary library_;
  Entry start_ = nullptr;
  Entry end_ = nullptr;
};

}  // namespace ukm
