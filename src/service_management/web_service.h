// One loaded service: what its "WebService.ini" says, its Tav descriptions,
// router, life-cycle state, count of running calls and, for C_REST, its
// library. Owned by the registry, shared with requests that use it; request
// threads match and count, the administration thread drives the life cycle.
// The Tav maps, host and alias sets and router are fixed once constructed.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "hj/brx/export.h"
#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/event.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/read_mostly_lock.h"
#include "hj/brx/spread_gauge.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_management/service_state.h"
#include "service_model/routing/router.h"
#include "service_model/routing/routing_template.h"
#include "service_model/values/tav_info.h"

struct IniStructForwardReferenceTag;

namespace belmix {
class IKRParameter;
class ITavInfo;
class TerminalParam;
}  // namespace belmix

namespace tarvel {

class SysAdminManager;
class TavApplicationServer;
class WebServiceDllContainer;
class WebServiceRegistry;

// The system-administration service, which is never paused.
inline constexpr const wchar_t* kSysAdminServiceName = L"VURIDizUdeva";

// The runtime's marker files in an instance directory: unpacked in full, and
// to be removed at the next start.
inline constexpr const wchar_t* kInstalledMarker = L"service_installed.txt";
inline constexpr const wchar_t* kDeletedMarker = L"service_deleted.txt";

class HJ_EXPORT WebService {
 public:
  using TavMap = std::map<uint32_t, std::unique_ptr<belmix::TavInfo>>;
  using NameSet = std::set<hj::brx::WString>;  // WString orders ignoring case

  // Reads iniPath, then registers the service and its Tavs with server.
  // registry answers the name checks and the templates' Tav lookups and must
  // outlive the service. The caller deletes the service when status holds an
  // error afterwards.
  WebService(const hj::brx::NString& directory, const hj::brx::NString& iniPath,
             TavApplicationServer* server, uint32_t serviceHandle, WebServiceRegistry& registry,
             hj::brx::StatusChain& status);
  // Unregisters the Tavs and the service and unloads the library. Does not
  // stop running Tavs: the registry stops the service and waits first.
  ~WebService();
  WebService(const WebService&) = delete;
  WebService& operator=(const WebService&) = delete;

  // Life cycle. Each does nothing when status holds an error and never
  // writes it: a failed step only leaves the state as it was.
  void Start(hj::brx::StatusChain& status);
  void Resume(hj::brx::StatusChain& status);
  void PauseRequest(hj::brx::StatusChain& status);
  void StopRequest(hj::brx::StatusChain& status);
  // StopRequest, then aborts the service's Tavs until no call is left.
  void HammerStop(hj::brx::StatusChain& status);
  // StopRequest, the wait for its calls within timeoutMs, and a hard stop
  // when that ran out; on statuses of its own.
  void StopWithin(uint32_t timeoutMs);
  ServiceState getServiceState() const;
  // Reported to the status events on every call, also without a change.
  void setServiceState(ServiceState state);

  // Calls in progress. kWaitForever (the largest timeout) waits without limit.
  static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
  void IncrementActiveThreadCnt();
  void DecrementActiveThreadCnt();  // never below 0
  // Counts a request's call only while the service is started, atomically
  // with the state, so a stop that then waits sees it; false otherwise.
  bool IncrementActiveThreadCntIfStarted();
  bool WaitOnNoActiveThreads(uint32_t timeoutMs);
  // The host's workers that the service's web-method requests hold now, at
  // most share of them, so that one service that hangs leaves workers to the
  // host and the other services: false when the service has its share.
  bool TryHoldRequestWorker(int32_t share);
  void ReleaseRequestWorker();

  // Whether the started service claims the path (after the service's name)
  // on that host.
  bool matchRequest(const char* url, const char* hostName, RoutingTemplate::HTTPMethod method,
                    hj::brx::StatusChain& status);
  // The same, with a filled clone of the Tav (owned by the caller) for a web
  // method; a static document gives no clone.
  bool matchRequest(const char* url, RoutingTemplate::HTTPMethod method, belmix::TavInfo*& tavInfo,
                    RoutingTemplate::Type& type, hj::brx::StatusChain& status);
  bool DoesURLNeedApiKey(const char* url, RoutingTemplate::HTTPMethod method,
                         hj::brx::StatusChain& status);
  // Whether a file of the service's directory may be sent as a document: never
  // its description, the files that names as Tavs, its library or the
  // runtime's marker files, by whatever path (a link too). Any thread.
  bool PublishesDocument(const hj::brx::WString& path) const;
  bool MatchServiceAlias(const hj::brx::WString& name, hj::brx::StatusChain& status);
  bool MatchSpecificServer(const char* hostName, hj::brx::StatusChain& status);

  // 0 when none; names ignore case; the lowest handle wins.
  uint32_t GetWSTavHandleByName(const hj::brx::WString& name);
  uint32_t GetAuxTavHandleByName(const hj::brx::WString& name);
  uint32_t GetTavHandleByName(const hj::brx::WString& name);  // web methods first

  // The library's entries; only with a clean status and a library.
  void CallDLLRun(belmix::ITavInfo* tavInfo, uint32_t requestId, hj::brx::StatusChain& status);
  void CallDLLInit(hj::brx::StatusChain& status);
  void CallDLLPause(hj::brx::StatusChain& status);
  void CallDLLResume(hj::brx::StatusChain& status);
  void CallDLLFinalize(hj::brx::StatusChain& status);
  void CallDLLSetSysAdminManager(const hj::brx::WString& name, SysAdminManager* manager,
                                 hj::brx::StatusChain& status);

  const hj::brx::WString& getServicePath() const { return servicePath_; }
  const hj::brx::WString& getServiceDllPath() const { return dllPath_; }
  const hj::brx::WString& getServiceName() const { return serviceName_; }
  // Read once with the description and fixed from then on.
  const NameSet& getServiceAliases() const { return aliases_; }
  uint32_t getServiceHandle() const { return serviceHandle_; }
  ServiceType getServiceType() const { return serviceType_; }
  const char* getKrVersionString() const { return hasKrVersion_ ? krVersion_.c_str() : nullptr; }
  bool getPublishStatistics() const { return publishStatistics_; }
  bool getDebug() const { return debug_; }
  uint32_t getTargetPlatform() const { return targetPlatform_; }
  const hj::brx::WString& getDefaultStaticDocumentName() const { return defaultDocument_; }
  const hj::brx::WString& getDefaultTavName() const { return defaultTav_; }
  bool hasDllContainer() const { return dllContainer_ != nullptr; }
  // The maps are fixed once constructed; walkers may still hold lock().
  const TavMap& getWSTavMap() const { return wsTavs_; }
  const TavMap& getAUXTavMap() const { return auxTavs_; }
  void lock() { mapLock_.Lock(); }
  void unlock() { mapLock_.Unlock(); }
  const wchar_t* getServiceTypeString() const { return getServiceTypeString(serviceType_); }
  // "Zorv_REST", "C_REST", "SOAP_RPC", "SOAP_DOC_LIT", else "UKNOWN_SERVICE_TYPE".
  static const wchar_t* getServiceTypeString(uint32_t type);
  static ServiceType getServiceTypeFromString(const char* text);
  // The "ServiceName" of the description at iniPath; empty when unreadable.
  static hj::brx::WString ReadServiceName(const hj::brx::NString& iniPath);
  void GetRoutingTemplateData(hj::brx::WString& xml, hj::brx::StatusChain& status) const;

 protected:
  void parseServiceSection(IniStructForwardReferenceTag* ini, hj::brx::StatusChain& status);
  void parseTavSection(IniStructForwardReferenceTag* ini, const hj::brx::NString& section,
                       const hj::brx::WString& serviceName, belmix::TavInfo** tavInfo,
                       hj::brx::StatusChain& status);
  void parseTerminalSection(IniStructForwardReferenceTag* ini, const hj::brx::NString& section,
                            belmix::TerminalParam** terminal, hj::brx::StatusChain& status);
  void parseParameterStructure(IniStructForwardReferenceTag* ini, const hj::brx::NString& section,
                               belmix::IKRParameter** parameter, hj::brx::StatusChain& status);
  void parseRoutingTemplatesList(IniStructForwardReferenceTag* ini, uint32_t count,
                                 hj::brx::StatusChain& status);
  void parseRoutingTemplateSection(IniStructForwardReferenceTag* ini,
                                   const hj::brx::NString& section,
                                   RoutingTemplate** routingTemplate, hj::brx::StatusChain& status);
  bool FindURLMatchingInfo(const char* url, RoutingTemplate::HTTPMethod method,
                           belmix::TavInfo** tavInfo, bool wantTav, RoutingTemplate::Type& type,
                           hj::brx::StatusChain& status);

 private:
  void ReadDescription(const hj::brx::NString& iniPath, hj::brx::StatusChain& status);
  void CheckNamesFree(const hj::brx::WString& name, const hj::brx::WString& aliasList,
                      hj::brx::StatusChain& status);
  void ReadPlatform(IniStructForwardReferenceTag* ini, hj::brx::StatusChain& status);
  void OpenLibrary(IniStructForwardReferenceTag* ini, hj::brx::StatusChain& status);
  void ReadTavs(IniStructForwardReferenceTag* ini, const hj::brx::WString& tavList,
                hj::brx::StatusChain& status);
  void RegisterWithEngine(hj::brx::StatusChain& status);
  bool RegisterTavs(TavMap& tavs, hj::brx::StatusChain& status);
  void UnregisterTavs(TavMap& tavs, hj::brx::StatusChain& status);
  // Runs (or stops) every auxiliary Tav on a status of its own; the failures.
  int ForEachAuxTav(bool run);
  // Runs the auxiliary Tavs, or for a C_REST service calls the library's
  // entry; true when everything came up.
  bool BringUp(void (WebService::*libraryEntry)(hj::brx::StatusChain&));
  // Whether no call is counted; if not, clears callEnded_ for the next end.
  bool NoActiveCalls();
  // Whether the service is the system-administration service.
  bool IsSysAdminService() const;
  // The key rule for a path that no template matched: one segment naming a
  // web-method Tav demands a key when a keyed template routes to that Tav.
  bool TavPathNeedsKey(const belmix::RequestTimeURLParser& url);
  bool KeyedTemplateMatches(const hj::brx::WString& path, RoutingTemplate::HTTPMethod method,
                            hj::brx::StatusChain& status) const;
  // No segment "." or "..", no backslash: such a path is never claimed.
  static bool IsClaimablePath(const hj::brx::WString& path);
  // Clones the web-method Tav of that handle into out.
  void CloneWSTav(uint32_t handle, belmix::TavInfo** out);
  // Notes the files of the description that are never documents.
  void NotePrivateFiles(const hj::brx::NString& iniPath);

  hj::brx::WString servicePath_;
  hj::brx::WString dllPath_;
  mutable hj::brx::osdep::CriticalSection mapLock_;
  TavMap wsTavs_;
  TavMap auxTavs_;
  // Tav name (ignoring case) to the lowest handle of that name, per map.
  std::map<hj::brx::WString, uint32_t> wsTavNames_;
  std::map<hj::brx::WString, uint32_t> auxTavNames_;
  NameSet specificServers_;
  uint32_t serviceHandle_;
  hj::brx::WString serviceName_{L"Invalid"};
  ServiceType serviceType_ = kServiceInvalid;
  TavApplicationServer* tavApplicationServer_;
  WebServiceRegistry& registry_;
  uint32_t nextTavHandle_ = 1337;
  URLRouter router_;
  bool publishStatistics_ = true;
  std::unique_ptr<WebServiceDllContainer> dllContainer_;
  std::atomic<ServiceState> serviceState_{kStateInvalid};
  // Counting a call reads callLock, a state change and the count a waiter
  // takes write it, so a call counted as started is seen by a stop's wait;
  // a decrement writes it when it found no call while others counted.
  hj::brx::ReadMostlyLock callLock_;
  hj::brx::SpreadGauge activeCalls_;
  // Set when a call ends while idleWaiters_ threads wait for none to be left.
  hj::brx::osdep::Event callEnded_{true, false};
  std::atomic<int> idleWaiters_{0};
  std::atomic<int32_t> requestWorkers_{0};
  bool debug_ = false;
  uint32_t targetPlatform_ = 0;
  hj::brx::NString krVersion_;
  bool hasKrVersion_ = false;
  hj::brx::WString defaultDocument_;
  hj::brx::WString defaultTav_;
  NameSet aliases_;
  // Web-method Tavs that a template demanding an API key routes to.
  std::set<uint32_t> keyedTavs_;
  // The description, the Tav files and the library, fixed once constructed.
  std::set<hj::brx::osdep::FileIdentity> privateFiles_;
};

}  // namespace tarvel
