/*
 * Keeps one process-wide flag, read and written under a single lock so that a reader sees the last
 * value set by another thread.
 */
#include "service_management/runtime_state.h"

#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/scoped_lock.h"

namespace tarvel {

namespace {

hj::brx::osdep::CriticalSection& RuntimeStateLock() {
  // Constructed on first use, so it is ready even for calls during static initialisation.
  static hj::brx::osdep::CriticalSection lock;
  return lock;
}

bool g_shuttingDown = false;

}  // namespace

bool IsRuntimeShuttingDown() {
  hj::brx::osdep::ScopedLock lock(RuntimeStateLock());
  return g_shuttingDown;
}

void SetRuntimeShuttingDown(bool shuttingDown) {
  hj::brx::osdep::ScopedLock lock(RuntimeStateLock());
  g_shuttingDown = shuttingDown;
}

}  // namespace tarvel
