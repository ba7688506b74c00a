// The registry's maps of loaded services, by name (ignoring case), by alias
// and by handle, the services being replaced, and the handle counter, with
// the service lock that guards them. Lookups read the lock for the search
// only; loading, deployment, removal and the alias pushes write it. Nothing
// here runs library code, engine calls or status events: the visitors given
// to the With... operations run under the lock and must keep to the
// service's own matching and counting.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "hj/brx/read_mostly_lock.h"
#include "hj/brx/string_base.h"

namespace tarvel {

class WebService;

class ServiceMaps {
 public:
  using Shared = std::shared_ptr<WebService>;
  using ByName = std::map<hj::brx::WString, Shared>;

  ServiceMaps() = default;
  ServiceMaps(const ServiceMaps&) = delete;
  ServiceMaps& operator=(const ServiceMaps&) = delete;

  // The next handle; 0 is skipped.
  uint32_t NextHandle();
  // The next handle is current + 1; for tests of the wrap.
  void SetCurrentHandleForTest(uint32_t current) { currentHandle_ = current; }

  // Into the maps by name, alias and handle; false, entering nothing, when
  // its name or handle is taken.
  bool Enter(const Shared& service);
  void Leave(const WebService& service);
  // Out of the maps by name into the retiring one, where its calls still
  // find it by handle; back as it was; and forgotten once it has stopped.
  void Retire(const Shared& service);
  void Restore(Shared service);
  void ForgetRetired(uint32_t handle);
  // Every service out of the maps, in name order.
  std::vector<Shared> TakeAll();

  // Lookups; null when none. The pointers stay valid while the service is
  // in the maps.
  WebService* FindByName(const hj::brx::WString& name);
  WebService* FindByAlias(const hj::brx::WString& name);
  WebService* FindByHandle(uint32_t handle);
  Shared ShareByName(const hj::brx::WString& name);
  Shared ShareByHandle(uint32_t handle);
  // Whether a service has this name or, else, this alias.
  bool IsNameTaken(const hj::brx::WString& name);
  // The services in ascending handle order, for walks without the lock.
  std::vector<Shared> ByHandleOrder();

  // visit(const Shared&) under a read of the lock, with the service that the
  // first segment of a URL names (by name, else by alias), the service of
  // that handle (also one being replaced) or of that name; empty when none.
  template <class Visit>
  auto WithUrlService(const hj::brx::WString& name, Visit&& visit) {
    hj::brx::ReadMostlyLock::Reading lock(lock_);
    return visit(ForUrl(name));
  }
  template <class Visit>
  auto WithService(uint32_t handle, Visit&& visit) {
    hj::brx::ReadMostlyLock::Reading lock(lock_);
    return visit(ForHandle(handle));
  }
  template <class Visit>
  auto WithNamedService(const hj::brx::WString& name, Visit&& visit) {
    hj::brx::ReadMostlyLock::Reading lock(lock_);
    return visit(ForName(name));
  }
  // visit(const ByName&) under a read, or a write, of the lock.
  template <class Visit>
  void ReadAll(Visit&& visit) {
    hj::brx::ReadMostlyLock::Reading lock(lock_);
    visit(std::as_const(byName_));
  }
  template <class Visit>
  void WriteAll(Visit&& visit) {
    hj::brx::ReadMostlyLock::Writing lock(lock_);
    visit(std::as_const(byName_));
  }

 private:
  // Under the lock; none_ when not found.
  const Shared& ForName(const hj::brx::WString& name) const;
  const Shared& ForUrl(const hj::brx::WString& name) const;
  const Shared& ForHandle(uint32_t handle) const;
  bool EnterLocked(const Shared& service);
  void LeaveLocked(const WebService& service);

  ByName byName_;
  // Each alias of a service in byName_, so that no look-up walks every
  // service.
  ByName byAlias_;
  std::map<uint32_t, Shared> byHandle_;
  // Out of the maps by name while its replacement loads; calls that found
  // it before still reach it by handle.
  std::map<uint32_t, Shared> retiringByHandle_;
  uint32_t currentHandle_ = 2989;
  const Shared none_;
  // The service lock: request lookups read one processor's slot, so
  // requests on different processors do not wait for each other.
  hj::brx::ReadMostlyLock lock_;
};

}  // namespace tarvel
