// Hot deployment of a package while the runtime runs, and the deletion of a
// service with its directory. Both run on the administration thread; their
// traces name the registry's operations.
#include "service_management/service_deployment.h"

#include <memory>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/osdep/directory_iterator.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "service_management/service_maps.h"
#include "service_management/virtual_hosts.h"
#include "service_management/web_service.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::brx::osdep::ScopedLock;
using hj::traceengine::FunctionTraceScope;

// The "ServiceName" of the description in an instance directory; empty when
// there is not exactly one to read.
WString DescribedServiceName(const WString& directory) {
  hj::brx::Vector<WString> found;
  try {
    found = hj::brx::osdep::DirectoryIterator().First(directory / WString(L"WebService.ini"));
  } catch (...) {
    return WString();
  }
  return found.Size() == 1 ? WebService::ReadServiceName(NString(found[0])) : WString();
}

}  // namespace

void ServiceDeployment::Deploy(const WString& packagePath, uint32_t shutdownTimeoutMs,
                               StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::LoadDeployedWebService");
  HJ_TRACE(Logger(), kTagServiceManagerDetails, scope.Function(),
           "IN: [krwsFilePath=%s, status=%d]", NString(packagePath).c_str(), status.code);
  if (status.IsError()) return;
  ScopedLock deployment(lock_);
  // The package is deleted once used, so only a package of the install
  // folder is taken.
  if (!IsInstallablePackage(packagePath)) {
    scope.Error("Refused [%s]: not a .krws file in the install folder",
                NString(packagePath).c_str());
    status.SetError(kStatusBadDescription);
    return;
  }
  RemoveOlderKRWSFiles(GetPackageServiceName(packagePath), status);
  if (!hj::brx::osdep::IsRegularFileItself(packagePath)) {
    HJ_TRACE(Logger(), kTagServiceManagerDetails, scope.Function(),
             "Returning early, could not find file %s", NString(packagePath).c_str());
    return;
  }
  // The new instance is unpacked and loaded before the old one stops, so a
  // broken package or description leaves the running service as it was.
  WString directory;
  InstallServiceFromKRWS(packagePath, directory, status);
  if (status.IsError()) return;
  HJ_TRACE(Logger(), kTagServiceManagerDetails, scope.Function(), "File %s installed in %s",
           NString(packagePath).c_str(), NString(directory).c_str());
  // The service replaced is the one the new description names, whatever the
  // package file is called.
  std::shared_ptr<WebService> old = services_.ShareByName(DescribedServiceName(directory));
  if (old != nullptr && IsSystemService(*old)) {
    scope.Error("Refused [%s]: a system service is not replaced", NString(packagePath).c_str());
    status.SetError(kStatusBadDescription);
    RemoveOrMarkDirectory(directory);
    return;
  }
  // Found by no name while the new one loads, so its names are free.
  if (old != nullptr) services_.Retire(old);
  std::unique_ptr<WebService> loaded = loader_.LoadServiceFromDirectory(directory, status);
  if (loaded == nullptr) {
    const NString cause = hj::brx::CauseOf(status);
    if (status.IsOk()) status.SetError(kStatusAllocationFailure);
    RemoveOrMarkDirectory(directory);
    const bool restored = old != nullptr;
    if (restored) services_.Restore(std::move(old));
    // The one line a person needs: which package, why, and what still runs.
    scope.Error("Deployment of [%s] failed: %s; %s", NString(packagePath).c_str(), cause.c_str(),
                restored ? "the running version stays" : "no service of that name runs");
    return;
  }
  if (old != nullptr) {
    old->StopWithin(shutdownTimeoutMs);  // its calls are counted back by handle
    StatusChain aliases;
    hosts_.RemoveAlias(*old, aliases);
    old->setServiceState(kStateStopped);
    services_.ForgetRetired(old->getServiceHandle());
    RemoveOrMarkDirectory(old->getServicePath());
    old.reset();  // destroyed once the last request lets go of it
  }
  // Entered, then started without the service lock: it claims no request
  // before it runs, and its start (a library's Init, its auxiliary Tavs,
  // the status events) holds up no other service's requests.
  std::shared_ptr<WebService> service(std::move(loaded));
  service->setServiceState(kStateInstalled);
  if (!services_.Enter(service)) {
    status.SetError(kStatusServiceRegistered);
    RemoveOrMarkDirectory(directory);
    return;
  }
  if (hosts_.aliasesPushed()) {
    StatusChain aliases;  // a host that refuses the alias does not stop the start
    hosts_.SetAlias(*service, aliases);
  }
  service->Start(status);
}

void ServiceDeployment::Delete(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::DeleteWebService");
  if (status.IsError()) return;
  {
    WebService* service = services_.FindByName(name);
    if (service != nullptr && IsSystemService(*service)) {
      scope.Error("Refused: the system service [%s] is not deleted", NString(name).c_str());
      status.SetError(kStatusBadDescription);
      return;
    }
  }
  StatusChain own;
  loader_.ShutdownWebService(name, own);
  if (own.IsError()) return;
  std::shared_ptr<WebService> service = Take(name, status);
  if (service == nullptr) {
    status.SetError(kStatusUnknownService);
    return;
  }
  RemoveOrMarkDirectory(service->getServicePath());
  service.reset();  // outside the service lock
}

std::shared_ptr<WebService> ServiceDeployment::Take(const WString& name, StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagServiceManager, "ServiceManager::TakeWebService");
  std::shared_ptr<WebService> taken;
  if (status.IsError()) return taken;
  taken = services_.ShareByName(name);
  if (taken == nullptr) return taken;
  taken->setServiceState(kStateStopped);  // the events outside the service lock
  services_.Leave(*taken);
  return taken;
}

}  // namespace tarvel
