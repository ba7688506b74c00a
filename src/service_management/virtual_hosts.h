// The registry's virtual hosts, with the host lock that guards them, and the
// services' web-server aliases on them: pushed to every host that a service
// serves once before the first request is matched, and from then on with
// each start, pause, deployment and removal. The host lock comes after the
// service lock and before a service's own locks: a walk over the services
// holds the service lock of services_ first.
#pragma once

#include <atomic>
#include <set>

#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

class MaHost;

namespace tarvel {

class ServiceMaps;
class WebService;

class VirtualHosts {
 public:
  explicit VirtualHosts(ServiceMaps& services) : services_(services) {}
  VirtualHosts(const VirtualHosts&) = delete;
  VirtualHosts& operator=(const VirtualHosts&) = delete;

  void Add(MaHost* host);
  // Takes the services' aliases off the host first.
  void Remove(MaHost* host);
  void Clear();
  // The host whose name is hostName exactly; null when none.
  MaHost* FindByName(const char* hostName);
  // The host's IP address and port; false, leaving ipSpec empty, when none.
  bool FindIpSpec(const hj::brx::WString& hostName, hj::brx::WString& ipSpec);
  // visit(const std::set<MaHost*>&) under the host lock.
  template <class Visit>
  void WithHosts(Visit&& visit) {
    hj::brx::osdep::ScopedLock lock(lock_);
    visit(static_cast<const std::set<MaHost*>&>(hosts_));
  }

  // The service's alias on, or off, every host it serves; status ends with
  // the last host's result.
  void SetAlias(WebService& service, hj::brx::StatusChain& status);
  void RemoveAlias(WebService& service, hj::brx::StatusChain& status);
  // For every service in name order, under the service lock.
  void SetAliases();
  void RemoveAliases(hj::brx::StatusChain& status);
  // True the first time only: the aliases are to be pushed now.
  bool MarkAliasesPushed() { return !aliasesPushed_.exchange(true); }
  bool aliasesPushed() const { return aliasesPushed_; }

 private:
  ServiceMaps& services_;
  std::set<MaHost*> hosts_;
  std::atomic<bool> aliasesPushed_{false};
  // The host lock; recursive, as a listing holds it while it asks for a
  // host's IP address and port.
  hj::brx::osdep::CriticalSection lock_;
};

}  // namespace tarvel
