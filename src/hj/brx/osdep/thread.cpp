#include "hj/brx/osdep/thread.h"

#include <chrono>
#include <system_error>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/windows_error.h"

namespace hj::brx::osdep {

Thread::~Thread() {
  if (thread_.joinable()) thread_.detach();
}

void Thread::Start(uint32_t /*stackSize*/) {
  if (thread_.joinable()) HJ_THROW(exception::InvalidOperation());
  try {
    thread_ = std::thread(&Thread::ThreadEntry, this);
  } catch (const std::system_error& failure) {
    HJ_THROW(WinError(WindowsErrorFromErrno(failure.code().value())));
  }
  running_ = true;
}

void Thread::Join() {
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

void Thread::ThreadEntry(Thread* self) {
  // The exit code has no reader here: nothing asks a finished thread for it.
  self->proc();
}

void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace hj::brx::osdep
