/*
 * Keeps each loaded service reachable through several keys, and changes all of them inside one
 * write lock, so that a reader does not meet a half-entered service. The public methods take the
 * lock and hand over to helpers that take none: EnterLocked and LeaveLocked change the maps, while
 * ForName, ForUrl and ForHandle search them. Code that already holds the lock must therefore call
 * the helpers.
 */
#include "service_management/service_maps.h"

#include "service_management/web_service.h"

namespace tarvel {

using hj::brx::ReadMostlyLock;
using hj::brx::WString;

uint32_t ServiceMaps::NextHandle() {
  ReadMostlyLock::Writing lock(lock_);
  // Unsigned overflow wraps to 0, which is replaced by 1: after 4294967295 comes 1. Without the
  // test setter, the first call gives 2990.
  if (++currentHandle_ == 0) currentHandle_ = 1;
  return currentHandle_;
}

bool ServiceMaps::Enter(const Shared& service) {
  ReadMostlyLock::Writing lock(lock_);
  return EnterLocked(service);
}

void ServiceMaps::Leave(const WebService& service) {
  ReadMostlyLock::Writing lock(lock_);
  LeaveLocked(service);
}

bool ServiceMaps::EnterLocked(const Shared& service) {
  if (byName_.count(service->getServiceName()) != 0 ||
      byHandle_.count(service->getServiceHandle()) != 0) {
    return false;
  }
  byHandle_.emplace(service->getServiceHandle(), service);
  byName_.emplace(service->getServiceName(), service);
  // emplace keeps an existing entry, so an alias that another service already holds stays with
  // that service, and the call still returns true.
  for (const WString& alias : service->getServiceAliases()) byAlias_.emplace(alias, service);
  return true;
}

void ServiceMaps::LeaveLocked(const WebService& service) {
  for (const WString& alias : service.getServiceAliases()) {
    const auto found = byAlias_.find(alias);
    // The alias may belong to another service that entered first; only an entry pointing at this
    // very service is removed.
    if (found != byAlias_.end() && found->second.get() == &service) byAlias_.erase(found);
  }
  byName_.erase(service.getServiceName());
  byHandle_.erase(service.getServiceHandle());
}

void ServiceMaps::Retire(const Shared& service) {
  ReadMostlyLock::Writing lock(lock_);
  LeaveLocked(*service);
  // Done under the same write lock as the removal, so a look-up by handle sees no gap between the
  // two maps.
  retiringByHandle_.emplace(service->getServiceHandle(), service);
}

void ServiceMaps::Restore(Shared service) {
  ReadMostlyLock::Writing lock(lock_);
  // The parameter is a copy, so the service lives on when this erase drops the retiring map's
  // reference.
  retiringByHandle_.erase(service->getServiceHandle());
  EnterLocked(service);
}

void ServiceMaps::ForgetRetired(uint32_t handle) {
  ReadMostlyLock::Writing lock(lock_);
  retiringByHandle_.erase(handle);
}

std::vector<ServiceMaps::Shared> ServiceMaps::TakeAll() {
  std::vector<Shared> services;
  ReadMostlyLock::Writing lock(lock_);
  // Moving leaves null pointers in byName_, which are cleared before the lock is released.
  for (auto& entry : byName_) services.push_back(std::move(entry.second));
  byName_.clear();
  byAlias_.clear();
  byHandle_.clear();
  return services;
}

WebService* ServiceMaps::FindByName(const WString& name) {
  ReadMostlyLock::Reading lock(lock_);
  return ForName(name).get();
}

WebService* ServiceMaps::FindByAlias(const WString& name) {
  ReadMostlyLock::Reading lock(lock_);
  const auto found = byAlias_.find(name);
  return found != byAlias_.end() ? found->second.get() : nullptr;
}

WebService* ServiceMaps::FindByHandle(uint32_t handle) {
  ReadMostlyLock::Reading lock(lock_);
  return ForHandle(handle).get();
}

ServiceMaps::Shared ServiceMaps::ShareByName(const WString& name) {
  ReadMostlyLock::Reading lock(lock_);
  // The returned copy is made before the lock is released, so the caller's reference keeps the
  // service alive even after a removal.
  return ForName(name);
}

ServiceMaps::Shared ServiceMaps::ShareByHandle(uint32_t handle) {
  ReadMostlyLock::Reading lock(lock_);
  return ForHandle(handle);
}

bool ServiceMaps::IsNameTaken(const WString& name) {
  ReadMostlyLock::Reading lock(lock_);
  return ForUrl(name) != nullptr;
}

std::vector<ServiceMaps::Shared> ServiceMaps::ByHandleOrder() {
  std::vector<Shared> services;
  ReadMostlyLock::Reading lock(lock_);
  services.reserve(byHandle_.size());
  for (const auto& entry : byHandle_) services.push_back(entry.second);
  return services;
}

const ServiceMaps::Shared& ServiceMaps::ForName(const WString& name) const {
  const auto found = byName_.find(name);
  return found != byName_.end() ? found->second : none_;
}

const ServiceMaps::Shared& ServiceMaps::ForUrl(const WString& name) const {
  const auto found = byName_.find(name);
  if (found != byName_.end()) return found->second;
  const auto aliased = byAlias_.find(name);
  return aliased != byAlias_.end() ? aliased->second : none_;
}

const ServiceMaps::Shared& ServiceMaps::ForHandle(uint32_t handle) const {
  const auto found = byHandle_.find(handle);
  if (found != byHandle_.end()) return found->second;
  // A service being replaced is found by no name, but its calls still are.
  const auto retiring = retiringByHandle_.find(handle);
  return retiring != retiringByHandle_.end() ? retiring->second : none_;
}

}  // namespace tarvel
