/*
 * Passes an abort from another thread to the instance attached at that moment; one mutex covers
 * all three methods, so no abort touches an instance once Detach has returned, and aborted_ is
 * never reset.
 */
#include "execution/tav_calls/tav_call_abort.h"

#include "execution/tav_calls/tav_instance.h"

namespace tarvel {

void TavCallAbort::Abort() {
  std::lock_guard<std::mutex> lock(mutex_);
  aborted_ = true;
  if (instance_ == nullptr) return;
  hj::brx::StatusChain own;
  instance_->AbortTav(own);
}

void TavCallAbort::Attach(TavInstance* instance) {
  std::lock_guard<std::mutex> lock(mutex_);
  instance_ = instance;
  if (!aborted_) return;
  hj::brx::StatusChain own;
  instance_->AbortTav(own);  // the engine keeps it for the run to come
}

void TavCallAbort::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  instance_ = nullptr;
}

}  // namespace tarvel
