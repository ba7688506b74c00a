// The registry's deployment: the services tree's folders, the installation
// of ".krws" packages into instance directories, the clean-ups of the
// install, temp and deployed folders, hot deployment and deletion, with the
// deployment lock that a hot deployment holds throughout. It runs at
// start-up and on the administration thread, and takes the deployment lock
// before the service lock (of services) and the host lock (of hosts).
#pragma once

#include <cstdint>
#include <memory>

#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace tarvel {

class ServiceMaps;
class VirtualHosts;
class WebService;

// What a deployment asks of the registry that owns it.
class ServiceLoader {
 public:
  virtual ~ServiceLoader() = default;
  // The service of an instance directory, built but not entered; null when
  // it failed.
  virtual std::unique_ptr<WebService> LoadServiceFromDirectory(const hj::brx::WString& directory,
                                                               hj::brx::StatusChain& status) = 0;
  // Stops the named service within the budget and takes its alias off the
  // hosts; -67001 when unknown.
  virtual void ShutdownWebService(const hj::brx::WString& name, hj::brx::StatusChain& status) = 0;
};

class ServiceDeployment {
 public:
  // The folders of the services tree at tree.
  ServiceDeployment(ServiceMaps& services, VirtualHosts& hosts, ServiceLoader& loader);
  ServiceDeployment(const ServiceDeployment&) = delete;
  ServiceDeployment& operator=(const ServiceDeployment&) = delete;

  const hj::brx::WString& deployedRoot() const { return deployedRoot_; }
  const hj::brx::WString& installFolder() const { return installFolder_; }  // ends with '/'
  const hj::brx::WString& systemRoot() const { return systemRoot_; }
  const hj::brx::WString& tempFolder() const { return tempFolder_; }
  // Whether the service came from the system root.
  bool IsSystemService(const WebService& service) const;

  // Installation (service_deployment_install.cpp).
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
  // The marker, or the removal of a broken or superseded instance directory.
  static void RemoveOrMarkDirectory(const hj::brx::WString& directory);
  void CleanupInstallDir(hj::brx::StatusChain& status);
  void CleanupTempDir(hj::brx::StatusChain& status);
  void DeleteOldServiceInstances(hj::brx::StatusChain& status);

  // Hot deployment and deletion (service_deployment.cpp). The old service
  // of a deployment gets shutdownTimeoutMs to end its calls.
  void Deploy(const hj::brx::WString& packagePath, uint32_t shutdownTimeoutMs,
              hj::brx::StatusChain& status);
  void Delete(const hj::brx::WString& name, hj::brx::StatusChain& status);
  // Marks the service being deleted and takes it out of the maps; null when
  // unknown. The caller lets go of it without holding the service lock.
  std::shared_ptr<WebService> Take(const hj::brx::WString& name, hj::brx::StatusChain& status);

 private:
  // Whether an install command may use (and later delete) this path: a
  // ".krws" name in the install folder that is a regular file, or nothing.
  bool IsInstallablePackage(const hj::brx::WString& packagePath) const;

  ServiceMaps& services_;
  VirtualHosts& hosts_;
  ServiceLoader& loader_;
  hj::brx::WString deployedRoot_;
  hj::brx::WString installFolder_;
  hj::brx::WString systemRoot_;
  hj::brx::WString tempFolder_;
  hj::brx::osdep::CriticalSection lock_;  // the deployment lock
};

}  // namespace tarvel
