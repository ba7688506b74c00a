// The registry of loaded services, by name (ignoring case) and handle, and
// the request path's lookups: the claiming service, the Tav and values, the
// API-key need, the run, the call counts. One per runtime; lookups read the
// service lock for the search only, and only the administration thread writes
// it, to add or remove services, destroyed outside it once no request uses them.
// Lock order: deployment lock, service lock, host lock, a service's own locks.
// No library code, engine call or status event runs under the service lock:
// services are built, started, stopped and destroyed outside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "execution/tav_calls/tav_call_hooks.h"
#include "execution/tav_calls/tav_password.h"
#include "hj/brx/export.h"
#include "service_management/api_key_settings.h"
#include "service_management/service_administration.h"
#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/read_mostly_lock.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_management/service_state.h"
#include "service_model/routing_template.h"
#include "service_model/tav_handle_lookup.h"

class MaHost;

namespace belmix {
class TavInfo;
}

namespace tarvel {

class I_AppRef;
class ServiceStatusEvents;
class SysAdminManager;
class TavApplicationServer;
class TavCallAbort;
class WebService;

class HJ_EXPORT ServiceManager : public TavHandleLookup,
                                 public ActiveCallCounter,
                                 public ServiceAdministration {
 public:
  // The services tree below the public application-data folder.
  ServiceManager();
  // Takes every service out, destroys them without the lock, then the
  // application server.
  virtual ~ServiceManager();
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  // The engine bridge for the services, reporting its calls to this
  // registry and to events. -67004 when it cannot be made.
  void CreateApplicationServer(const TavPassword& password, TavCallEvents& events,
                               hj::brx::StatusChain& status);
  TavApplicationServer* getApplicationServer() const { return applicationServer_.get(); }
  // Where services report their states; null (the default) reports nothing.
  void setStatusEvents(ServiceStatusEvents* events) { statusEvents_ = events; }
  ServiceStatusEvents* getStatusEvents() const { return statusEvents_; }
  // Handed to the system-administration service's library when it starts.
  void setSysAdminManager(SysAdminManager* manager) { sysAdminManager_ = manager; }
  SysAdminManager* getSysAdminManager() const { return sysAdminManager_; }

  // The next handle, and the service read from iniPath in directory, built
  // outside the service lock; null when it failed (status untouched, but
  // -67004 when it could not be allocated).
  std::unique_ptr<WebService> CreateWebService(const hj::brx::NString& directory,
                                               const hj::brx::NString& iniPath,
                                               hj::brx::StatusChain& status);
  // Marks the service loaded and enters it in both maps.
  void InsertWebService(std::shared_ptr<WebService> service, hj::brx::StatusChain& status);
  // Marks the service being deleted and takes it out of both maps; null when
  // unknown. The caller lets go of it without holding the service lock.
  std::shared_ptr<WebService> TakeWebService(const hj::brx::WString& name,
                                             hj::brx::StatusChain& status);

  // Lookups; none found is no error. The pointers stay valid while the
  // service is in the maps: request threads use ShareWebServiceByHandle.
  WebService* GetWebServiceByName(const hj::brx::WString& name, hj::brx::StatusChain& status);
  WebService* GetWebServiceByAlias(const hj::brx::WString& name, hj::brx::StatusChain& status);
  WebService* GetWebServiceByHandle(uint32_t handle, hj::brx::StatusChain& status);
  std::shared_ptr<WebService> ShareWebServiceByHandle(uint32_t handle);
  uint32_t GetWebServiceHandleByName(const hj::brx::WString& name, hj::brx::StatusChain& status);
  // A Tav handle, despite the name (web methods, then auxiliary Tavs).
  uint32_t GetWebServicePathByHandle(uint32_t serviceHandle, const hj::brx::WString& tavName,
                                     hj::brx::StatusChain& status) override;
  // '/' segment {['/'] segment} ['/'], the whole URL: name := the first segment.
  static bool GetServiceNameFromURL(const char* url, hj::brx::WString& name);

  bool MatchRequest(const char* url, const char* hostName, RoutingTemplate::HTTPMethod method,
                    hj::brx::StatusChain& status);
  // The clone for a web method (owned by the caller); kind 1 for a static
  // document, 2 a web method, 3 no match; name is the URL's first segment.
  belmix::TavInfo* MatchRequestAndFindTav(const char* url, RoutingTemplate::HTTPMethod method,
                                          uint32_t& serviceHandle, hj::brx::WString& serviceName,
                                          ServiceType& serviceType, RoutingTemplate::Type& kind,
                                          hj::brx::StatusChain& status);
  bool DoesWebServiceNeedApiKey(uint32_t handle, const char* url,
                                RoutingTemplate::HTTPMethod method, hj::brx::StatusChain& status);
  // Runs the clone in the engine or the service's library. Counted as a call
  // of the service from before the lookup is let go, so a stop waits for
  // it; a service that is not started (or gone) gives -67001. abort, when
  // given, can end an engine call from another thread (a library's cannot be).
  void RunTav(uint32_t handle, belmix::TavInfo* tavInfo, uint32_t requestId,
              hj::brx::StatusChain& status, TavCallAbort* abort = nullptr);
  I_AppRef* GetAppRef(uint32_t handle, hj::brx::StatusChain& status);
  void IncrementActiveThreadCnt(uint32_t handle, hj::brx::StatusChain& status) override;
  void DecrementActiveThreadCnt(uint32_t handle, hj::brx::StatusChain& status) override;

  // Virtual hosts, the services' web-server aliases on them and the
  // administration listings (service_manager_hosts.cpp).
  void AddVirtualHost(MaHost* host);
  void RemoveVirtualHost(MaHost* host);
  MaHost* FindVirtualHostByName(const char* hostName);
  void GetVirtualHostIpSpec(const hj::brx::WString& hostName, hj::brx::WString& ipSpec);
  void DestroySession(const char* hostName, const char* sessionId, hj::brx::StatusChain& status);
  void SetWSAlias(WebService* service, hj::brx::StatusChain& status);
  void RemoveWSAlias(WebService* service, hj::brx::StatusChain& status);
  void SetWSAliases(hj::brx::StatusChain& status);
  void RemoveWSAliases(hj::brx::StatusChain& status);
  // SetWSAliases, the first time only: before the first request is matched.
  void SetWSAliasesOnce();
  void GetVirtualInfo(const hj::brx::WString& serviceName, hj::brx::WString& xml,
                      hj::brx::StatusChain& status) override;
  void GetAllUserServices(hj::brx::WString& xml, hj::brx::StatusChain& status) override;
  void GetRoutingTemplateData(const hj::brx::WString& serviceName, hj::brx::WString& xml,
                              hj::brx::StatusChain& status) override;

  uint32_t getShutdownTimeout() const { return shutdownTimeout_; }
  const hj::brx::WString& getDeployedRoot() const { return deployedRoot_; }
  const hj::brx::WString& getInstallFolder() const { return installFolder_; }
  const hj::brx::WString& getTempFolder() const { return tempFolder_; }
  // The next handle is next (0 is skipped); for tests of the wrap.
  void SetCurrentWsHandleForTest(uint32_t current) { currentWsHandle_ = current; }

  // Start-up (service_manager_startup.cpp): settings, the application
  // server, the install folder, then every service loaded and started.
  void Initialize(hj::brx::StatusChain& status);
  void setTavCallEvents(TavCallEvents* events) { tavCallEvents_ = events; }
  static void GetKorlanIniFile(hj::brx::NString& path, hj::brx::StatusChain& status);
  void LoadIniTokens(hj::brx::StatusChain& status);
  ApiKeySettings getApiKeySettings() const;
  bool IsSSLConfigured(hj::brx::StatusChain& status);
  void LoadWebServices(hj::brx::StatusChain& status);
  enum RootKind : uint32_t { kDeployedRoot = 1, kSystemRoot = 2 };
  void LoadWebServicesFromRoot(const hj::brx::WString& root, RootKind kind,
                               hj::brx::StatusChain& status);
  std::unique_ptr<WebService> LoadServiceFromDirectory(const hj::brx::WString& directory,
                                                       hj::brx::StatusChain& status);
  void LogWebServices(hj::brx::StatusChain& status);
  // Whether the service came from the system root: only such a service is
  // the system-administration service, and none can be deleted or replaced.
  bool IsSystemService(const WebService& service) const;

  // Commands (service_manager_commands.cpp), in ascending handle order for
  // all services; an unknown name gives -67001.
  void StartWebServices(hj::brx::StatusChain& status) override;
  void PauseRequestWebServices(hj::brx::StatusChain& status) override;
  void ResumeWebServices(hj::brx::StatusChain& status) override;
  void ResetStatisticsWebServices(hj::brx::StatusChain& status) override;
  void ShutdownWebServices(hj::brx::StatusChain& status) override;
  void StartWebService(const hj::brx::WString& name, hj::brx::StatusChain& status) override;
  void PauseRequestWebService(const hj::brx::WString& name, hj::brx::StatusChain& status) override;
  void ResumeWebService(const hj::brx::WString& name, hj::brx::StatusChain& status) override;
  void ResetStatisticsWebService(const hj::brx::WString& name,
                                 hj::brx::StatusChain& status) override;
  void ShutdownWebService(const hj::brx::WString& name, hj::brx::StatusChain& status) override;
  // The budget of ShutdownWebServices; a negative option gives 0 and the
  // largest value the default, so the budget always ends.
  void SetShutdownTimeout(int64_t milliseconds);

  // Installation (service_manager_install.cpp).
  static void StripGUIDFromServiceName(hj::brx::WString& name);
  static hj::brx::WString GetPackageServiceName(const hj::brx::WString& packagePath);
  void RemoveOlderKRWSFiles(const hj::brx::WString& serviceName, hj::brx::StatusChain& status);
  void InstallServiceFromKRWS(const hj::brx::WString& packagePath, hj::brx::WString& directory,
                              hj::brx::StatusChain& status);
  void InstallServices(hj::brx::StatusChain& status);
  static void RemoveEntireDirectoryTree(const hj::brx::WString& directory,
                                        hj::brx::StatusChain& status);
  static void CleanDirectory(const hj::brx::WString& directory, const hj::brx::WString& pattern,
                             hj::brx::StatusChain& status);
  void CleanupInstallDir(hj::brx::StatusChain& status) override;
  void CleanupTempDir(hj::brx::StatusChain& status);
  void DeleteOldServiceInstances(hj::brx::StatusChain& status) override;
  void LoadDeployedWebService(const hj::brx::WString& packagePath,
                              hj::brx::StatusChain& status) override;
  void DeleteWebService(const hj::brx::WString& name, hj::brx::StatusChain& status) override;

 private:
  using ByName = std::map<hj::brx::WString, std::shared_ptr<WebService>>;
  // Under the service lock: by name, else by alias; the map entry or null.
  const std::shared_ptr<WebService>* FindForUrl(const hj::brx::WString& name);
  const std::shared_ptr<WebService>* FindByHandle(uint32_t handle);
  // The active-call count of a service, under a read of the service lock.
  void CountCall(uint32_t handle, void (WebService::*count)(), hj::brx::StatusChain& status);
  // Both maps' services in ascending handle order, shared, for the commands
  // that walk them without the service lock.
  std::vector<std::shared_ptr<WebService>> ServicesByHandle();
  // StopRequest, the wait within the budget, a hard stop when it ran out.
  void ShutdownService(WebService& service, uint32_t timeoutMs);
  // Under the service lock: into, or out of, the maps by name, alias and
  // handle; false, entering nothing, when its name or handle is taken.
  bool EnterMaps(const std::shared_ptr<WebService>& service);
  void LeaveMaps(const WebService& service);
  // Out of the maps into the retiring one, and back as it was.
  void RetireWebService(const std::shared_ptr<WebService>& service);
  void RestoreWebService(std::shared_ptr<WebService> service);
  // The marker, or the removal of a broken or superseded instance directory.
  static void RemoveOrMarkDirectory(const hj::brx::WString& directory);
  // Whether an install command may use (and later delete) this path: a
  // ".krws" name in the install folder that is a regular file, or nothing.
  bool IsInstallablePackage(const hj::brx::WString& packagePath) const;

  std::unique_ptr<TavApplicationServer> applicationServer_;
  ByName servicesByName_;
  // Each alias of a service in servicesByName_, so that no look-up walks
  // every service.
  ByName servicesByAlias_;
  std::map<uint32_t, std::shared_ptr<WebService>> servicesByHandle_;
  // Out of both maps while its replacement loads; calls that found it
  // before still reach it by handle.
  std::map<uint32_t, std::shared_ptr<WebService>> retiringByHandle_;
  std::set<MaHost*> virtualHosts_;
  std::atomic<bool> aliasesPushed_{false};
  uint32_t shutdownTimeout_ = 15000;
  hj::brx::WString deployedRoot_;
  hj::brx::WString installFolder_;  // ends with '/'
  hj::brx::WString systemRoot_;
  hj::brx::WString tempFolder_;
  uint32_t currentWsHandle_ = 2989;
  hj::brx::osdep::CriticalSection hostLock_;        // guards virtualHosts_
  // Guards the service maps and the handle counter: request lookups read,
  // the administration thread writes.
  hj::brx::ReadMostlyLock serviceLock_;
  hj::brx::osdep::CriticalSection deploymentLock_;  // held through a hot deployment
  hj::brx::WString accessId_;
  hj::brx::WString secretKey_;
  int32_t validTimestampWindow_ = 0;  // minutes of valid API-key timestamps
  ServiceStatusEvents* statusEvents_ = nullptr;
  SysAdminManager* sysAdminManager_ = nullptr;
  TavCallEvents* tavCallEvents_ = nullptr;
  // Where Tav calls report while no status manager is set: nowhere.
  struct UnpublishedCalls : TavCallEvents {
    void EventTavInstanceBegin(uint32_t, const hj::brx::WString&) override {}
    void EventTavInstanceEnd(uint32_t, const hj::brx::WString&, hj::brx::AbsTime) override {}
  } unpublishedCalls_;
};

}  // namespace tarvel
