/*
 * Keeps the entries by handle and deletes them on removal. Inserting and clearing take the data
 * lock themselves, whereas lookup and removal expect the caller to hold it, so that a lookup and
 * what follows form one step.
 */
#include "publishing/status_manager_data.h"

#include "execution/engine_bridge/execution_status.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel::status {

using hj::traceengine::FunctionTraceScope;

StatusManagerData::~StatusManagerData() { removeAll(); }

void StatusManagerData::removeAll() {
  hj::brx::ReadMostlyLock::Writing lock(lock_);
  entries_.clear();
}

ServiceEntry* StatusManagerData::getServiceEntryByHandle(uint32_t handle,
                                                         hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagStatusManager,
                           "StatusManagerData::getServiceEntryByHandle");
  // An earlier error in the chain also gives null, so null alone does not prove that the handle is
  // unknown.
  if (status.IsError()) return nullptr;
  const auto found = entries_.find(handle);
  if (found != entries_.end()) return found->second.get();
  status.SetError(kStatusNotFound);
  return nullptr;
}

void StatusManagerData::removeServiceEntryByHandle(uint32_t handle, hj::brx::StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagStatusManager,
                           "StatusManagerData::removeServiceEntryByHandle");
  if (status.IsError()) return;
  const auto found = entries_.find(handle);
  if (found == entries_.end()) {
    status.SetError(kStatusNotFound);
    return;
  }
  entries_.erase(found);
}

std::unique_ptr<ServiceEntry> StatusManagerData::insertServiceEntry(
    std::unique_ptr<ServiceEntry> entry) {
  hj::brx::ReadMostlyLock::Writing lock(lock_);
  // Read before the move below, which leaves entry null.
  const uint32_t handle = entry->Handle();
  // The entry already in the map stays; the caller gets the new one back and deletes it after the
  // lock is released.
  if (entries_.count(handle) != 0) return entry;
  entries_.emplace(handle, std::move(entry));
  return nullptr;
}

}  // namespace tarvel::status
