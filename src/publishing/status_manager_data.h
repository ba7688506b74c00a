// The status manager's map from service handle to the service's status entry,
// which the map owns, and the data lock that guards it. Every event holds the
// lock across its lookup and the entry's update, so an entry is never deleted
// while an event uses it: shared by events that only update an entry (so Tav
// calls do not wait for one another), exclusive where entries come and go.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "hj/brx/read_mostly_lock.h"
#include "hj/brx/status_chain.h"
#include "publishing/service_entry.h"

namespace tarvel::status {

class StatusManagerData {
 public:
  StatusManagerData() = default;
  // Deletes the entries still in the map, which releases their points.
  ~StatusManagerData();
  StatusManagerData(const StatusManagerData&) = delete;
  StatusManagerData& operator=(const StatusManagerData&) = delete;

  // Reading for events that update an entry, Writing where entries come and go.
  hj::brx::ReadMostlyLock& DataLock() { return lock_; }

  // Null and -67034 when the handle has no entry. The caller holds the lock.
  ServiceEntry* getServiceEntryByHandle(uint32_t handle, hj::brx::StatusChain& status);
  // Deletes and erases the entry; -67034 when there is none. The caller holds
  // the lock exclusively.
  void removeServiceEntryByHandle(uint32_t handle, hj::brx::StatusChain& status);
  // Inserts unless the handle has an entry already; then entry is handed back.
  // The duplicate test and the insert happen under one hold of the lock.
  std::unique_ptr<ServiceEntry> insertServiceEntry(std::unique_ptr<ServiceEntry> entry);
  void removeAll();

 private:
  std::map<uint32_t, std::unique_ptr<ServiceEntry>> entries_;
  hj::brx::ReadMostlyLock lock_;
};

}  // namespace tarvel::status
