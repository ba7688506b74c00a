// Start-up and release of the whole runtime.
#include "frontend/module/runtime_entry.h"

#include <atomic>
#include <memory>
#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "frontend/common/frontend_runtime.h"
#include "frontend/sessions/session_manager.h"
#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "publishing/file_transfer_server.h"
#include "publishing/status_manager.h"
#include "service_management/runtime_state.h"
#include "service_management/service_manager.h"
#include "service_management/sys_admin_manager.h"
#include "service_model/common/belmix_module.h"
#include "service_model/common/options.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {
namespace {

using belmix::file_transfer::FileTransferServer;
using hj::brx::StatusChain;
using hj::brx::osdep::ScopedLock;

// Written only under the runtime lock.
struct Runtime {
  // Each InitTarvel that succeeds raises it and ReleaseTarvel lowers it; a failed start leaves it
  // alone, so a caller whose InitTarvel failed must not call ReleaseTarvel.
  int32_t referenceCount = 0;
  bool initialized = false;
  // Borrowed from GetOptions: TearDown sets it to null and deletes nothing.
  const belmix::Options* options = nullptr;
  std::unique_ptr<StatusManager> statusManager;
  std::unique_ptr<ServiceManager> serviceManager;
  std::unique_ptr<SysAdminManager> sysAdminManager;
  std::unique_ptr<FileTransferServer> fileTransferServer;
  std::unique_ptr<SessionManager> sessionManager;
};

hj::brx::osdep::CriticalSection g_runtimeLock;
Runtime g_runtime;
// What the package callback uses, read on networking threads: set before the
// file-transfer server exists and cleared only after it is gone.
std::atomic<SysAdminManager*> g_packageInstaller{nullptr};

// Gives an empty pointer when memory is short and reports no status, so a caller has to test the
// result; Complete does that for the objects the runtime cannot do without.
template <typename T, typename... Args>
std::unique_ptr<T> Make(Args&&... args) {
  return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// The status manager, or none when it cannot publish: publishing is then off.
std::unique_ptr<StatusManager> MakeStatusManager() {
  // The status is local so that a failed status manager does not fail the whole start-up.
  StatusChain own;
  std::unique_ptr<StatusManager> manager = Make<StatusManager>(own);
  if (own.IsError()) manager.reset();
  return manager;
}

// Event handling stops while the manager still exists, and the callback's pointer is cleared
// before the object behind it is deleted.
void StopAdministration(Runtime& runtime) {
  if (runtime.sysAdminManager) {
    // An error while stopping is dropped, because the teardown goes on regardless.
    StatusChain own;
    runtime.sysAdminManager->StopHandlingEvents(own);
  }
  g_packageInstaller.store(nullptr);
  runtime.sysAdminManager.reset();
}

// The objects in the order a release deletes them; each pointer becomes null.
void TearDown(Runtime& runtime) {
  // Comes first because the front end holds plain pointers to the service and session managers,
  // and its serverPort function holds one to the status manager; none may outlive its object.
  GetFrontendRuntime() = FrontendRuntime();
  runtime.sessionManager.reset();
  runtime.fileTransferServer.reset();
  StopAdministration(runtime);
  // Deleted after the administration manager, which was built on a reference to it, and before the
  // status manager, which it was given as its event receiver.
  runtime.serviceManager.reset();
  runtime.statusManager.reset();
  runtime.options = nullptr;
  g_logger.Destroy();
}

// Cleans up almost nothing when a step fails: InitTarvel tests the outcome with Complete and the
// status, and TearDown removes whatever was built.
void BuildObjects(Runtime& runtime, StatusChain& status) {
  runtime.options = belmix::GetOptions(status);
  g_logger.Create("tarvel");
  if (runtime.options != nullptr && runtime.options->BoolValue(belmix::kEnableStatusManager)) {
    runtime.statusManager = MakeStatusManager();
  }
  runtime.serviceManager = Make<ServiceManager>();
  if (runtime.serviceManager) {
    // The two managers refer to each other, so the service manager is made first and gets the
    // other's pointer afterwards. This link and the event receivers are set before Initialize
    // runs.
    runtime.sysAdminManager = Make<SysAdminManager>(*runtime.serviceManager, status);
    runtime.serviceManager->setSysAdminManager(runtime.sysAdminManager.get());
    if (runtime.statusManager) {
      runtime.serviceManager->setStatusEvents(runtime.statusManager.get());
      runtime.serviceManager->setTavCallEvents(runtime.statusManager.get());
    }
    runtime.serviceManager->Initialize(status);
  }
  if (runtime.sysAdminManager) {
    runtime.sysAdminManager->StartHandlingEvents(status);
    g_packageInstaller.store(runtime.sysAdminManager.get());
  }
  // No file-transfer server is made after an error, so no package can arrive for a runtime that is
  // about to be torn down.
  if (status.IsError()) return;
  runtime.fileTransferServer = Make<FileTransferServer>(status, &OnServicePackageReceived);
  // A server whose constructor reported an error is an object all the same; dropping it makes
  // Complete see it as absent.
  if (status.IsError()) runtime.fileTransferServer.reset();
  if (runtime.options != nullptr) {
    runtime.sessionManager =
        Make<SessionManager>(runtime.options->IntValue(belmix::kMaximumBytesPerSession),
                             runtime.options->IntValue(belmix::kMaximumSessionCount),
                             runtime.options->IntValue(belmix::kSessionMaxAgeInSeconds));
  }
}

// The status manager is left out on purpose, since it may be switched off or have failed. A failed
// allocation shows up only here, because Make sets no error.
bool Complete(const Runtime& runtime) {
  return runtime.options != nullptr && Logger() != nullptr && runtime.serviceManager &&
         runtime.sysAdminManager && runtime.fileTransferServer && runtime.sessionManager;
}

// Needs a runtime that passed Complete: the options are read without a null test. The front end
// gets borrowed pointers, and serverPort stays unset without a status manager.
void Publish(Runtime& runtime) {
  FrontendRuntime& frontend = GetFrontendRuntime();
  frontend.serviceManager = runtime.serviceManager.get();
  frontend.sessionManager = runtime.sessionManager.get();
  frontend.workerPercentPerService =
      runtime.options->IntValue(belmix::kMaximumWorkerPercentPerService);
  if (StatusManager* statusManager = runtime.statusManager.get()) {
    frontend.serverPort = [statusManager](const char* port) { statusManager->SetServerPort(port); };
  }
}

}  // namespace

void InitTarvel(StatusChain& status) {
  if (status.IsError()) return;
  ScopedLock lock(g_runtimeLock);
  Runtime& runtime = g_runtime;
  // Later callers only count: two starts and two releases take the count through 1, 2, 1, 0, and
  // only the last step tears down.
  if (runtime.initialized) {
    ++runtime.referenceCount;
    return;
  }
  belmix::InitBelmix(status);
  if (status.IsError()) return;
  // An earlier release leaves this flag true, so it is cleared before any new object is built.
  SetRuntimeShuttingDown(false);
  BuildObjects(runtime, status);
  if (Complete(runtime) && !status.IsError()) {
    Publish(runtime);
    runtime.initialized = true;
    SetRuntimeShuttingDown(false);
    ++runtime.referenceCount;
    return;
  }
  // Works on a half-built runtime too, since resetting an empty pointer does nothing.
  TearDown(runtime);
  belmix::ReleaseBelmix();
  if (!status.IsError()) status.SetError(kStatusAllocationFailure);
}

void ReleaseTarvel() {
  ScopedLock lock(g_runtimeLock);
  Runtime& runtime = g_runtime;
  // Keeps a surplus release from taking the count below zero.
  if (runtime.referenceCount == 0) return;
  if (--runtime.referenceCount != 0) return;
  if (runtime.initialized) {
    // Raised before the first object is deleted.
    SetRuntimeShuttingDown(true);
    TearDown(runtime);
  }
  belmix::ReleaseBelmix();
  runtime.initialized = false;
}

// Takes no runtime lock: start-up and teardown hold it while they make and delete the
// file-transfer server, so a callback waiting for it could block them. Without an installer the
// package is ignored.
void OnServicePackageReceived(const hj::brx::WString& path) {
  SysAdminManager* installer = g_packageInstaller.load();
  if (installer == nullptr) return;
  StatusChain own;
  installer->InstallServiceFromPath(path, own);
}

// Takes the lock, so it cannot see a runtime that is half built or half torn down.
RuntimeStateForTest GetRuntimeStateForTest() {
  ScopedLock lock(g_runtimeLock);
  const Runtime& runtime = g_runtime;
  RuntimeStateForTest state;
  state.referenceCount = runtime.referenceCount;
  state.initialized = runtime.initialized;
  state.statusManager = runtime.statusManager != nullptr;
  state.serviceManager = runtime.serviceManager != nullptr;
  state.sysAdminManager = runtime.sysAdminManager != nullptr;
  state.fileTransferServer = runtime.fileTransferServer != nullptr;
  state.sessionManager = runtime.sessionManager != nullptr;
  return state;
}

}  // namespace tarvel
