// The registry of loaded services, by name (ignoring case) and handle, and
// the request path's lookups: the claiming service, the Tav and values, the
// API-key need, the run, the call counts. One per runtime. It is the face of
// three rooms, each with its state and its lock, and forwards to them:
//   ServiceMaps (service_maps.h): the maps by name, alias and handle and the
//     handle counter, under the service lock; lookups read it for the search
//     only, and only loading, deployment, removal and the alias pushes write
//     it;
//   VirtualHosts (virtual_hosts.h): the hosts and the services' aliases on
//     them, under the host lock;
//   ServiceDeployment (service_deployment.h): the folders, installation, hot
//     deployment and deletion, under the deployment lock.
// Lock order: the deployment lock, then the service lock, then the host lock,
// then a service's own locks; no path takes them in another order.
// No library code, engine call or status event runs under the service lock:
// services are built, started, stopped and destroyed outside it, and a
// service taken out is destroyed once the lock is let go.
#pragma once

#include <cstdint>
#include <memory>

#include "execution/tav_calls/tav_call_hooks.h"
#include "execution/tav_calls/tav_password.h"
#include "hj/brx/export.h"
#include "service_management/api_key_settings.h"
#include "service_management/service_administration.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_management/service_deployment.h"
#include "service_management/service_maps.h"
#include "service_management/service_state.h"
#include "service_management/virtual_hosts.h"
#include "service_management/web_service_registry.h"
#include "service_model/routing/routing_template.h"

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

class HJ_EXPORT ServiceManager : public WebServiceRegistry,
                                 public ActiveCallCounter,
                                 public ServiceAdministration,
                                 private ServiceLoader {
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
  ServiceStatusEvents* getStatusEvents() const override { return statusEvents_; }
  // Handed to the system-administration service's library when it starts.
  void setSysAdminManager(SysAdminManager* manager) { sysAdminManager_ = manager; }
  SysAdminManager* getSysAdminManager() const override { return sysAdminManager_; }

  // The next handle, and the service read from iniPath in directory, built
  // outside the service lock; null when it failed (status untouched, but
  // -67004 when it could not be allocated).
  std::unique_ptr<WebService> CreateWebService(const hj::brx::NString& directory,
                                               const hj::brx::NString& iniPath,
                                               hj::brx::StatusChain& status);
  // Marks the service loaded and enters it in the maps.
  void InsertWebService(std::shared_ptr<WebService> service, hj::brx::StatusChain& status);
  // Marks the service being deleted and takes it out of the maps; null when
  // unknown. The caller lets go of it without holding the service lock.
  std::shared_ptr<WebService> TakeWebService(const hj::brx::WString& name,
                                             hj::brx::StatusChain& status) {
    return deployment_.Take(name, status);
  }

  // Lookups; none found is no error. The pointers stay valid while the
  // service is in the maps: request threads use ShareWebServiceByHandle.
  WebService* GetWebServiceByName(const hj::brx::WString& name, hj::brx::StatusChain& status);
  WebService* GetWebServiceByAlias(const hj::brx::WString& name, hj::brx::StatusChain& status);
  WebService* GetWebServiceByHandle(uint32_t handle, hj::brx::StatusChain& status);
  std::shared_ptr<WebService> ShareWebServiceByHandle(uint32_t handle);
  bool IsNameTaken(const hj::brx::WString& name) override;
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
  const hj::brx::WString& getDeployedRoot() const { return deployment_.deployedRoot(); }
  const hj::brx::WString& getInstallFolder() const override { return deployment_.installFolder(); }
  const hj::brx::WString& getTempFolder() const { return deployment_.tempFolder(); }
  // The next handle is next (0 is skipped); for tests of the wrap.
  void SetCurrentWsHandleForTest(uint32_t current) { services_.SetCurrentHandleForTest(current); }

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
                                                       hj::brx::StatusChain& status) override;
  void LogWebServices(hj::brx::StatusChain& status);
  // Whether the service came from the system root: only such a service is
  // the system-administration service, and none can be deleted or replaced.
  bool IsSystemService(const WebService& service) const override {
    return deployment_.IsSystemService(service);
  }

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

  // Installation, hot deployment and deletion: the deployment room's.
  static void StripGUIDFromServiceName(hj::brx::WString& name) {
    ServiceDeployment::StripGUIDFromServiceName(name);
  }
  static hj::brx::WString GetPackageServiceName(const hj::brx::WString& packagePath) {
    return ServiceDeployment::GetPackageServiceName(packagePath);
  }
  void RemoveOlderKRWSFiles(const hj::brx::WString& serviceName, hj::brx::StatusChain& status) {
    deployment_.RemoveOlderKRWSFiles(serviceName, status);
  }
  void InstallServiceFromKRWS(const hj::brx::WString& packagePath, hj::brx::WString& directory,
                              hj::brx::StatusChain& status) {
    deployment_.InstallServiceFromKRWS(packagePath, directory, status);
  }
  void InstallServices(hj::brx::StatusChain& status) { deployment_.InstallServices(status); }
  static void RemoveEntireDirectoryTree(const hj::brx::WString& directory,
                                        hj::brx::StatusChain& status) {
    ServiceDeployment::RemoveEntireDirectoryTree(directory, status);
  }
  static void CleanDirectory(const hj::brx::WString& directory, const hj::brx::WString& pattern,
                             hj::brx::StatusChain& status) {
    ServiceDeployment::CleanDirectory(directory, pattern, status);
  }
  void CleanupInstallDir(hj::brx::StatusChain& status) override {
    deployment_.CleanupInstallDir(status);
  }
  void CleanupTempDir(hj::brx::StatusChain& status) { deployment_.CleanupTempDir(status); }
  void DeleteOldServiceInstances(hj::brx::StatusChain& status) override {
    deployment_.DeleteOldServiceInstances(status);
  }
  void LoadDeployedWebService(const hj::brx::WString& packagePath,
                              hj::brx::StatusChain& status) override {
    deployment_.Deploy(packagePath, shutdownTimeout_, status);
  }
  void DeleteWebService(const hj::brx::WString& name, hj::brx::StatusChain& status) override {
    deployment_.Delete(name, status);
  }

 private:
  // The active-call count of a service, under a read of the service lock.
  void CountCall(uint32_t handle, void (WebService::*count)(), hj::brx::StatusChain& status);

  std::unique_ptr<TavApplicationServer> applicationServer_;
  // The rooms; each refers to those before it, and the locks are taken from
  // the last room to the first.
  ServiceMaps services_;
  VirtualHosts hosts_{services_};
  ServiceDeployment deployment_;
  uint32_t shutdownTimeout_ = 15000;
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
