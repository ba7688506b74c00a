// What the administration thread carries out: the commands on the loaded
// services and the work on the install folder, and the listings the
// system-administration service reads. The service registry implements it;
// tests put a recorder in its place. The commands are called on the
// administration thread only, the listings on request threads; each
// operation does nothing when the status already holds an error.
#pragma once

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace tarvel {

class ServiceAdministration {
 public:
  virtual ~ServiceAdministration() = default;

  virtual const hj::brx::WString& getInstallFolder() const = 0;  // ends with '/'
  virtual void LoadDeployedWebService(const hj::brx::WString& packagePath,
                                      hj::brx::StatusChain& status) = 0;
  virtual void DeleteOldServiceInstances(hj::brx::StatusChain& status) = 0;
  virtual void DeleteWebService(const hj::brx::WString& name, hj::brx::StatusChain& status) = 0;
  virtual void CleanupInstallDir(hj::brx::StatusChain& status) = 0;

  virtual void StartWebService(const hj::brx::WString& name, hj::brx::StatusChain& status) = 0;
  virtual void PauseRequestWebService(const hj::brx::WString& name,
                                      hj::brx::StatusChain& status) = 0;
  virtual void ResumeWebService(const hj::brx::WString& name, hj::brx::StatusChain& status) = 0;
  virtual void ResetStatisticsWebService(const hj::brx::WString& name,
                                         hj::brx::StatusChain& status) = 0;
  virtual void ShutdownWebService(const hj::brx::WString& name, hj::brx::StatusChain& status) = 0;

  virtual void StartWebServices(hj::brx::StatusChain& status) = 0;
  virtual void PauseRequestWebServices(hj::brx::StatusChain& status) = 0;
  virtual void ResumeWebServices(hj::brx::StatusChain& status) = 0;
  virtual void ResetStatisticsWebServices(hj::brx::StatusChain& status) = 0;
  virtual void ShutdownWebServices(hj::brx::StatusChain& status) = 0;

  // XML listings: the hosts that serve a service, the services not of the
  // system root (appended), a service's routing templates (appended).
  virtual void GetVirtualInfo(const hj::brx::WString& serviceName, hj::brx::WString& xml,
                              hj::brx::StatusChain& status) = 0;
  virtual void GetAllUserServices(hj::brx::WString& xml, hj::brx::StatusChain& status) = 0;
  virtual void GetRoutingTemplateData(const hj::brx::WString& serviceName, hj::brx::WString& xml,
                                      hj::brx::StatusChain& status) = 0;
};

}  // namespace tarvel
