// The registry's virtual hosts: registering them, keeping every service's
// web-server alias on the hosts that serve it, and the administration
// listings of hosts, user services and routing templates. Lock order: the
// service lock before the host lock.
#include <string>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "hj/brx/read_mostly_lock.h"
#include "service_management/service_manager.h"
#include "service_management/virtual_host_functions.h"
#include "service_management/web_service.h"
#include "service_model/tarvel_logger.h"
#include "service_model/text_escaping.h"
#include "service_model/web_service_constants.h"

namespace tarvel {

using belmix::WebServiceConstants;
using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

namespace {

// Whether the service serves the host; a host without a name is served by none.
bool ServesHost(WebService& service, MaHost* host, StatusChain& status) {
  const char* name = GetHostName(host);
  return name != nullptr && service.MatchSpecificServer(name, status);
}

void AddServiceAlias(WebService& service, MaHost* host, StatusChain& status) {
  if (!ServesHost(service, host, status)) return;
  AddAlias(host, NString(service.getServiceName()).c_str(), NString(service.getServicePath()).c_str());
}

// Only on hosts the service serves, so an alias of the host's own
// configuration under the same prefix stays.
void RemoveServiceAlias(WebService& service, MaHost* host, StatusChain& status) {
  if (!ServesHost(service, host, status)) return;
  RemoveAlias(host, NString(service.getServiceName()).c_str());
}

// A loop-back listener is shown as listening on every address.
WString ListedIpSpec(const WString& ipSpec) {
  if (ipSpec.Compare(0, 4, L"127.", 4) != 0) return ipSpec;
  const uint32_t colon = ipSpec.Find(L':');
  return colon == WString::npos ? WString(L"*") : WString(L"*") + ipSpec.Substr(colon);
}

WString Escaped(WString text) {
  belmix::escapeXMLString(text);
  return text;
}

WString WithoutTrailingSeparator(WString path) {
  while (path.Length() > 1 && path[path.Length() - 1] == L'/') path.Erase(path.Length() - 1);
  return path;
}

}  // namespace

void ServiceManager::AddVirtualHost(MaHost* host) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::AddVirtualHost");
  if (host == nullptr) return;
  ScopedLock lock(hostLock_);
  virtualHosts_.insert(host);
}

void ServiceManager::RemoveVirtualHost(MaHost* host) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::RemoveVirtualHost");
  if (host == nullptr) return;
  hj::brx::ReadMostlyLock::Writing services(serviceLock_);
  ScopedLock hosts(hostLock_);
  if (virtualHosts_.count(host) == 0) return;
  for (const auto& entry : servicesByName_) {
    StatusChain own;
    RemoveServiceAlias(*entry.second, host, own);
  }
  virtualHosts_.erase(host);
}

MaHost* ServiceManager::FindVirtualHostByName(const char* hostName) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::FindVirtualHostByName");
  if (hostName == nullptr) return nullptr;
  ScopedLock lock(hostLock_);
  for (MaHost* host : virtualHosts_) {
    const char* name = GetHostName(host);
    if (name != nullptr && std::char_traits<char>::compare(name, hostName, std::char_traits<char>::length(hostName) + 1) == 0) {
      return host;
    }
  }
  return nullptr;
}

void ServiceManager::GetVirtualHostIpSpec(const WString& hostName, WString& ipSpec) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetVirtualHostIpSpec");
  ipSpec = WString();
  const NString name(hostName);
  ScopedLock lock(hostLock_);
  if (MaHost* host = FindVirtualHostByName(name.c_str())) {
    ipSpec = WString(GetHostIpSpec(host));
  } else {
    HJ_TRACE(Logger(), kTagServiceManagerDetails, "ServiceManager::GetVirtualHostIpSpec", "Host [%s] not found\n", name.c_str());
  }
}

void ServiceManager::DestroySession(const char* hostName, const char* sessionId, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::DestroySession");
  if (hostName == nullptr || status.IsError()) return;
  if (MaHost* host = FindVirtualHostByName(hostName)) {
    tarvel::DestroySession(host, sessionId);
  } else {
    HJ_TRACE(Logger(), kTagServiceManagerDetails, "ServiceManager::DestroySession", "Host [%s] not found\n", hostName);
  }
}

void ServiceManager::SetWSAlias(WebService* service, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::SetWSAlias");
  if (service == nullptr || status.IsError()) return;
  ScopedLock lock(hostLock_);
  for (MaHost* host : virtualHosts_) {
    status.SetCode(0);
    AddServiceAlias(*service, host, status);
  }
}

void ServiceManager::RemoveWSAlias(WebService* service, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::RemoveWSAlias");
  if (service == nullptr || status.IsError()) return;
  ScopedLock lock(hostLock_);
  for (MaHost* host : virtualHosts_) {
    status.SetCode(0);
    RemoveServiceAlias(*service, host, status);
  }
}

void ServiceManager::SetWSAliases(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::SetWSAliases");
  if (status.IsError()) return;
  hj::brx::ReadMostlyLock::Writing lock(serviceLock_);
  for (const auto& entry : servicesByName_) {
    StatusChain own;
    SetWSAlias(entry.second.get(), own);
  }
}

void ServiceManager::RemoveWSAliases(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::RemoveWSAliases");
  if (status.IsError()) return;
  hj::brx::ReadMostlyLock::Writing lock(serviceLock_);
  for (const auto& entry : servicesByName_) RemoveWSAlias(entry.second.get(), status);
}

void ServiceManager::SetWSAliasesOnce() {
  if (aliasesPushed_.exchange(true)) return;
  StatusChain own;
  SetWSAliases(own);
}

void ServiceManager::GetVirtualInfo(const WString& serviceName, WString& xml, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetVirtualInfo");
  xml = WString();
  if (status.IsError()) return;
  hj::brx::ReadMostlyLock::Reading services(serviceLock_);
  const auto found = servicesByName_.find(serviceName);
  if (found == servicesByName_.end()) {
    status.SetError(kStatusUnknownService);
    return;
  }
  ScopedLock hosts(hostLock_);
  for (MaHost* host : virtualHosts_) {
    const char* name = GetHostName(host);
    StatusChain own;
    if (name == nullptr || !found->second->MatchSpecificServer(name, own)) continue;
    WString ipSpec;
    GetVirtualHostIpSpec(WString(name), ipSpec);
    xml += WebServiceConstants::kVirtualHostOpen;
    xml += WebServiceConstants::kHostNameOpen;
    xml += Escaped(WString(name));
    xml += WebServiceConstants::kHostNameClose;
    xml += WebServiceConstants::kHostIpSpecOpen;
    xml += Escaped(ListedIpSpec(ipSpec));
    xml += WebServiceConstants::kHostIpSpecClose;
    xml += WebServiceConstants::kVirtualHostClose;
  }
}

void ServiceManager::GetAllUserServices(WString& xml, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetAllUserServices");
  if (status.IsError()) return;
  hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
  const WString systemRoot = WithoutTrailingSeparator(systemRoot_);
  xml += WebServiceConstants::kUserServicesOpen;
  for (const auto& entry : servicesByName_) {
    const WString parent = hj::brx::osdep::GetParentPath(WithoutTrailingSeparator(entry.second->getServicePath()));
    if (parent == systemRoot) continue;
    xml += WebServiceConstants::kWSNameOpen;
    xml += Escaped(entry.second->getServiceName());
    xml += WebServiceConstants::kWSNameClose;
  }
  xml += WebServiceConstants::kUserServicesClose;
}

void ServiceManager::GetRoutingTemplateData(const WString& serviceName, WString& xml, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetRoutingTemplateData");
  if (status.IsError()) return;
  hj::brx::ReadMostlyLock::Reading lock(serviceLock_);
  const auto found = servicesByName_.find(serviceName);
  if (found == servicesByName_.end()) {
    status.SetError(kStatusUnknownService);
    return;
  }
  found->second->GetRoutingTemplateData(xml, status);
}

}  // namespace tarvel
