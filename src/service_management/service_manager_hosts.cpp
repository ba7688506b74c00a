// The registry's virtual hosts (the hosts room's, traced here), the
// services' web-server aliases on them, and the administration listings of
// hosts, user services and routing templates. Lock order: the service lock
// before the host lock.
#include <set>

#include "execution/engine_bridge/execution_status.h"
#include "service_management/service_manager.h"
#include "service_management/virtual_host_functions.h"
#include "service_management/web_service.h"
#include "service_model/tarvel_logger.h"
#include "service_model/text_escaping.h"

namespace tarvel {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

namespace {

constexpr uint32_t kTagManager = 36;
constexpr uint32_t kTagDetail = 35;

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

}  // namespace

void ServiceManager::AddVirtualHost(MaHost* host) {
  FunctionTraceScope scope(Logger(), kTagManager, "ServiceManager::AddVirtualHost");
  if (host == nullptr) return;
  hosts_.Add(host);
}

void ServiceManager::RemoveVirtualHost(MaHost* host) {
  FunctionTraceScope scope(Logger(), kTagManager, "ServiceManager::RemoveVirtualHost");
  if (host == nullptr) return;
  hosts_.Remove(host);
}

MaHost* ServiceManager::FindVirtualHostByName(const char* hostName) {
  FunctionTraceScope scope(Logger(), kTagManager, "ServiceManager::FindVirtualHostByName");
  if (hostName == nullptr) return nullptr;
  return hosts_.FindByName(hostName);
}

void ServiceManager::GetVirtualHostIpSpec(const WString& hostName, WString& ipSpec) {
  FunctionTraceScope scope(Logger(), kTagManager, "ServiceManager::GetVirtualHostIpSpec");
  if (!hosts_.FindIpSpec(hostName, ipSpec)) {
    HJ_TRACE(Logger(), kTagDetail, "ServiceManager::GetVirtualHostIpSpec", "Host [%s] not found\n", NString(hostName).c_str());
  }
}

void ServiceManager::DestroySession(const char* hostName, const char* sessionId, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagManager, "ServiceManager::DestroySession");
  if (hostName == nullptr || status.IsError()) return;
  if (MaHost* host = FindVirtualHostByName(hostName)) {
    tarvel::DestroySession(host, sessionId);
  } else {
    HJ_TRACE(Logger(), kTagDetail, "ServiceManager::DestroySession", "Host [%s] not found\n", hostName);
  }
}

void ServiceManager::SetWSAlias(WebService* service, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagManager, "ServiceManager::SetWSAlias");
  if (service == nullptr || status.IsError()) return;
  hosts_.SetAlias(*service, status);
}

void ServiceManager::RemoveWSAlias(WebService* service, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagManager, "ServiceManager::RemoveWSAlias");
  if (service == nullptr || status.IsError()) return;
  hosts_.RemoveAlias(*service, status);
}

void ServiceManager::SetWSAliases(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagManager, "ServiceManager::SetWSAliases");
  if (status.IsError()) return;
  hosts_.SetAliases();
}

void ServiceManager::RemoveWSAliases(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagManager, "ServiceManager::RemoveWSAliases");
  if (status.IsError()) return;
  hosts_.RemoveAliases(status);
}

void ServiceManager::SetWSAliasesOnce() {
  if (!hosts_.MarkAliasesPushed()) return;
  StatusChain own;
  SetWSAliases(own);
}

void ServiceManager::GetVirtualInfo(const WString& serviceName, WString& xml, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagManager, "ServiceManager::GetVirtualInfo");
  xml = WString();
  if (status.IsError()) return;
  services_.WithNamedService(serviceName, [&](const ServiceMaps::Shared& service) {
    if (service == nullptr) {
      status.SetError(kStatusUnknownService);
      return;
    }
    hosts_.WithHosts([&](const std::set<MaHost*>& hosts) {
      for (MaHost* host : hosts) {
        const char* name = GetHostName(host);
        StatusChain own;
        if (name == nullptr || !service->MatchSpecificServer(name, own)) continue;
        WString ipSpec;
        GetVirtualHostIpSpec(WString(name), ipSpec);
        xml += L"<VirtualHost><HostName>";
        xml += Escaped(WString(name));
        xml += L"</HostName><HostIpSpec>";
        xml += Escaped(ListedIpSpec(ipSpec));
        xml += L"</HostIpSpec></VirtualHost>";
      }
    });
  });
}

void ServiceManager::GetAllUserServices(WString& xml, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagManager, "ServiceManager::GetAllUserServices");
  if (status.IsError()) return;
  services_.ReadAll([&](const ServiceMaps::ByName& services) {
    xml += L"<UserServices>";
    for (const auto& entry : services) {
      if (IsSystemService(*entry.second)) continue;
      xml += L"<WSName>";
      xml += Escaped(entry.second->getServiceName());
      xml += L"</WSName>";
    }
    xml += L"</UserServices>";
  });
}

void ServiceManager::GetRoutingTemplateData(const WString& serviceName, WString& xml, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagManager, "ServiceManager::GetRoutingTemplateData");
  if (status.IsError()) return;
  services_.WithNamedService(serviceName, [&](const ServiceMaps::Shared& service) {
    if (service == nullptr) {
      status.SetError(kStatusUnknownService);
      return;
    }
    service->GetRoutingTemplateData(xml, status);
  });
}

}  // namespace tarvel
