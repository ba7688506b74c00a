#include "service_model/common/belmix_module.h"

#include <cstdint>
#include <memory>
#include <new>

#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_model/common/belmix_logger.h"
#include "service_model/common/service_model_status.h"

namespace belmix {
namespace {

hj::brx::osdep::CriticalSection g_moduleLock;
int32_t g_users = 0;
std::unique_ptr<Options> g_options;

}  // namespace

void InitBelmix(hj::brx::StatusChain& status) {
  hj::brx::osdep::ScopedLock lock(g_moduleLock);
  if (g_logger.Get() == nullptr) g_logger.Create("belmix");
  if (g_logger.Get() == nullptr) {
    status.SetError(kStatusModelOutOfMemory);  // no further user
    return;
  }
  ++g_users;
  // Only the first user loads: replacing the object (or rewriting the table)
  // under running users would pull it from under their readers.
  if (g_options) return;
  g_options.reset(new (std::nothrow) Options);
  if (!g_options) {
    status.SetError(kStatusModelOutOfMemory);
    return;
  }
  g_options->Load(status);
}

void ReleaseBelmix() {
  hj::brx::osdep::ScopedLock lock(g_moduleLock);
  if (g_users <= 0 || --g_users > 0) return;
  g_logger.Destroy();
  g_options.reset();
}

Options* GetOptions(hj::brx::StatusChain& status) {
  if (status.IsError()) return nullptr;
  hj::brx::osdep::ScopedLock lock(g_moduleLock);
  if (!g_options) status.SetError(kStatusModelOutOfMemory);
  return g_options.get();
}

}  // namespace belmix
