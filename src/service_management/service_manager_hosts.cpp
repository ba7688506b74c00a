// The registry's virtual hosts (the hosts room's, traced here), the
// services' web-server aliases on them, and the administration listings of
// hosts, user services and routing templates. Lock order: the service lock
// before the host lock.
#include <set>

#include "execution/engine_bridge/execution_status.h"
#include "service_management/service_manager.h"
#include "service_management/virtual_host_functions.h"
#include "service_management/web_service.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/rendering/text_escaping.h"
#include "service_model/common/web_service_constants.h"

namespace tarvel {

using belmix::WebServiceConstants;
using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;

namespace {

// A loop-back listener is shown as listening on every address.
WString ListedIpSpec(const WString& ipSpec) {
  // Only the address part is replaced: Substr(colon) keeps the colon, so a loop-back spec ending
  // in :8080 is listed as *:8080, and one without a port as a bare *. Other specs, the empty one
  // included, pass unchanged.
  if (ipSpec.Compare(0, 4, L"127.", 4) != 0) return ipSpec;
  const uint32_t colon = ipSpec.Find(L':');
  return colon == WString::npos ? WString(L"*") : WString(L"*") + ipSpec.Substr(colon);
}

// Takes its argument by value because escapeXMLString edits in place; the caller's string stays
// unescaped.
WString Escaped(WString text) {
  belmix::escapeXMLString(text);
  return text;
}

}  // namespace

void ServiceManager::AddVirtualHost(MaHost* host) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::AddVirtualHost");
  // Hosts are kept as bare pointers and their names are read later for the listings, so a host
  // must be taken out with RemoveVirtualHost before it is destroyed.
  if (host == nullptr) return;
  hosts_.Add(host);
}

void ServiceManager::RemoveVirtualHost(MaHost* host) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::RemoveVirtualHost");
  if (host == nullptr) return;
  hosts_.Remove(host);
}

MaHost* ServiceManager::FindVirtualHostByName(const char* hostName) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::FindVirtualHostByName");
  if (hostName == nullptr) return nullptr;
  return hosts_.FindByName(hostName);
}

void ServiceManager::GetVirtualHostIpSpec(const WString& hostName, WString& ipSpec) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetVirtualHostIpSpec");
  // The method has no status, so a host that isn't found shows up only in the trace.
  if (!hosts_.FindIpSpec(hostName, ipSpec)) {
    HJ_TRACE(Logger(), kTagServiceManagerDetails, "ServiceManager::GetVirtualHostIpSpec",
             "Host [%s] not found\n", NString(hostName).c_str());
  }
}

void ServiceManager::DestroySession(const char* hostName, const char* sessionId,
                                    StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::DestroySession");
  if (hostName == nullptr || status.IsError()) return;
  if (MaHost* host = FindVirtualHostByName(hostName)) {
    // The qualifier picks the free function of virtual_host_functions.h; inside this method the
    // plain name would find the member instead. A host that isn't found is only traced and leaves
    // status as it was.
    tarvel::DestroySession(host, sessionId);
  } else {
    HJ_TRACE(Logger(), kTagServiceManagerDetails, "ServiceManager::DestroySession",
             "Host [%s] not found\n", hostName);
  }
}

void ServiceManager::SetWSAlias(WebService* service, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::SetWSAlias");
  // An error already in status leaves the alias as it is, so commands can call this straight after
  // a step that may have failed.
  if (service == nullptr || status.IsError()) return;
  hosts_.SetAlias(*service, status);
}

void ServiceManager::RemoveWSAlias(WebService* service, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::RemoveWSAlias");
  if (service == nullptr || status.IsError()) return;
  hosts_.RemoveAlias(*service, status);
}

void ServiceManager::SetWSAliases(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::SetWSAliases");
  if (status.IsError()) return;
  // SetAliases takes no status, so the caller learns nothing here of an alias that could not be
  // set; RemoveWSAliases does pass its status on.
  hosts_.SetAliases();
}

void ServiceManager::RemoveWSAliases(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::RemoveWSAliases");
  if (status.IsError()) return;
  hosts_.RemoveAliases(status);
}

void ServiceManager::SetWSAliasesOnce() {
  // Only the call that sets the mark goes on to push. The mark is set before the push, so a
  // StartWebService or ResumeWebService running meanwhile already sets its own service's alias and
  // doesn't depend on this pass having seen it.
  if (!hosts_.MarkAliasesPushed()) return;
  StatusChain own;
  SetWSAliases(own);
}

void ServiceManager::GetVirtualInfo(const WString& serviceName, WString& xml, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetVirtualInfo");
  // Cleared before the status check, so the caller gets an empty text on an error too. The two
  // listings below don't clear xml.
  xml = WString();
  if (status.IsError()) return;
  // The search and the listing happen in one callback of the maps room, with the hosts room
  // entered inside it. That nesting follows the lock order, service lock before host lock, and
  // must not be turned round.
  services_.WithNamedService(serviceName, [&](const ServiceMaps::Shared& service) {
    if (service == nullptr) {
      status.SetError(kStatusUnknownService);
      return;
    }
    hosts_.WithHosts([&](const std::set<MaHost*>& hosts) {
      for (MaHost* host : hosts) {
        const char* name = GetHostName(host);
        StatusChain own;
        // A host without a name, or one the service doesn't match, is left out. The fresh status
        // per host keeps a failed match from affecting the hosts after it. If no host matches, xml
        // stays empty and status shows no error.
        if (name == nullptr || !service->MatchSpecificServer(name, own)) continue;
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
    });
  });
}

void ServiceManager::GetAllUserServices(WString& xml, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetAllUserServices");
  if (status.IsError()) return;
  services_.ReadAll([&](const ServiceMaps::ByName& services) {
    // The list is appended to what xml already holds, and its opening and closing tags are written
    // even when there is no user service.
    xml += WebServiceConstants::kUserServicesOpen;
    for (const auto& entry : services) {
      // The test goes by the root the service was loaded from, not by its name, so a deployed
      // service is listed whatever it is called.
      if (IsSystemService(*entry.second)) continue;
      xml += WebServiceConstants::kWSNameOpen;
      xml += Escaped(entry.second->getServiceName());
      xml += WebServiceConstants::kWSNameClose;
    }
    xml += WebServiceConstants::kUserServicesClose;
  });
}

void ServiceManager::GetRoutingTemplateData(const WString& serviceName, WString& xml,
                                            StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::GetRoutingTemplateData");
  if (status.IsError()) return;
  // The service writes its data inside the callback, while the maps room still vouches for the
  // pointer; the reference must not be kept beyond it.
  services_.WithNamedService(serviceName, [&](const ServiceMaps::Shared& service) {
    if (service == nullptr) {
      status.SetError(kStatusUnknownService);
      return;
    }
    service->GetRoutingTemplateData(xml, status);
  });
}

}  // namespace tarvel
