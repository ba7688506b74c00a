/*
 * Keeps the set of known web-server hosts and puts the services' aliases on them or takes them
 * off. An alias has the service's name as its prefix and the service's path as its directory, and
 * is set only on a host that MatchSpecificServer accepts. lock_ guards the set; the methods that
 * walk over the services enter through WriteAll and take lock_ inside it, and the reverse order
 * could deadlock. Hosts are held as plain pointers and not deleted here.
 */
#include "service_management/virtual_hosts.h"

#include <string>

#include "hj/brx/osdep/scoped_lock.h"
#include "service_management/service_maps.h"
#include "service_management/virtual_host_functions.h"
#include "service_management/web_service.h"

namespace tarvel {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::brx::osdep::ScopedLock;

namespace {

// Whether the service serves the host; a host without a name is served by none.
bool ServesHost(WebService& service, MaHost* host, StatusChain& status) {
  const char* name = GetHostName(host);
  return name != nullptr && service.MatchSpecificServer(name, status);
}

void AddServiceAlias(WebService& service, MaHost* host, StatusChain& status) {
  if (!ServesHost(service, host, status)) return;
  AddAlias(host, NString(service.getServiceName()).c_str(),
           NString(service.getServicePath()).c_str());
}

// Only on hosts the service serves, so an alias of the host's own
// configuration under the same prefix stays.
void RemoveServiceAlias(WebService& service, MaHost* host, StatusChain& status) {
  if (!ServesHost(service, host, status)) return;
  RemoveAlias(host, NString(service.getServiceName()).c_str());
}

}  // namespace

void VirtualHosts::Add(MaHost* host) {
  ScopedLock lock(lock_);
  hosts_.insert(host);
}

void VirtualHosts::Remove(MaHost* host) {
  services_.WriteAll([&](const ServiceMaps::ByName& services) {
    ScopedLock hosts(lock_);
    // Only the pointer value is compared, so a host that is not in the set is not dereferenced.
    if (hosts_.count(host) == 0) return;
    for (const auto& entry : services) {
      StatusChain own;
      RemoveServiceAlias(*entry.second, host, own);
    }
    hosts_.erase(host);
  });
}

// Only forgets the hosts; aliases already set on them stay.
void VirtualHosts::Clear() {
  ScopedLock lock(lock_);
  hosts_.clear();
}

MaHost* VirtualHosts::FindByName(const char* hostName) {
  ScopedLock lock(lock_);
  for (MaHost* host : hosts_) {
    const char* name = GetHostName(host);
    // The compared length includes the terminating null, so the whole name must agree: web matches
    // web but not web1. Letter case counts.
    if (name != nullptr && std::char_traits<char>::compare(
                               name, hostName, std::char_traits<char>::length(hostName) + 1) == 0) {
      return host;
    }
  }
  return nullptr;
}

bool VirtualHosts::FindIpSpec(const WString& hostName, WString& ipSpec) {
  ipSpec = WString();
  const NString name(hostName);
  ScopedLock lock(lock_);
  // FindByName takes lock_ a second time. The outer hold keeps the host in the set until its text
  // has been copied.
  MaHost* host = FindByName(name.c_str());
  if (host == nullptr) return false;
  ipSpec = WString(GetHostIpSpec(host));
  return true;
}

void VirtualHosts::SetAlias(WebService& service, StatusChain& status) {
  ScopedLock lock(lock_);
  for (MaHost* host : hosts_) {
    // Cleared for each host, because ServesHost is false on a status with an error, and one
    // failing host would leave the next ones without the alias.
    status.SetCode(0);
    AddServiceAlias(service, host, status);
  }
}

void VirtualHosts::RemoveAlias(WebService& service, StatusChain& status) {
  ScopedLock lock(lock_);
  for (MaHost* host : hosts_) {
    status.SetCode(0);
    RemoveServiceAlias(service, host, status);
  }
}

void VirtualHosts::SetAliases() {
  services_.WriteAll([&](const ServiceMaps::ByName& services) {
    for (const auto& entry : services) {
      StatusChain own;
      SetAlias(*entry.second, own);
    }
  });
}

void VirtualHosts::RemoveAliases(StatusChain& status) {
  services_.WriteAll([&](const ServiceMaps::ByName& services) {
    // A host's refusal ends the walk with the caller's status.
    for (const auto& entry : services) {
      // Also true for an error the caller brought in: nothing is removed then.
      if (status.IsError()) return;
      RemoveAlias(*entry.second, status);
    }
  });
}

}  // namespace tarvel
