// The runtime's administration front: each command is queued as a
// SysAdminMsg and returns at once, and the administration thread carries it
// out. One per runtime; the commands may come from any thread, start and stop
// are serialised by the manager's lock. Owns the queue and the thread.
#pragma once

#include <cstdint>
#include <memory>

#include "hj/brx/export.h"
#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace tarvel {

class ServiceAdministration;
class SysAdminQueue;
class SysAdminThread;

class HJ_EXPORT SysAdminManager {
 public:
  // The commands are carried out on services, which must outlive the
  // manager. The thread is made but not started.
  SysAdminManager(ServiceAdministration& services, hj::brx::StatusChain& status);
  // Stops a thread still running, joins it, then deletes the queue with the
  // commands that never ran.
  ~SysAdminManager();
  SysAdminManager(const SysAdminManager&) = delete;
  SysAdminManager& operator=(const SysAdminManager&) = delete;

  // A second start while started does nothing.
  void StartHandlingEvents(hj::brx::StatusChain& status);
  void StopHandlingEvents(hj::brx::StatusChain& status);
  bool isStarted() const { return started_; }

  // Queued; after StopHandlingEvents each gives -67015.
  void InstallServiceFromPath(const hj::brx::WString& packagePath, hj::brx::StatusChain& status);
  void DeleteService(const hj::brx::WString& name, hj::brx::StatusChain& status);
  void PauseService(const hj::brx::WString& name, hj::brx::StatusChain& status);
  void PauseAllServices(hj::brx::StatusChain& status);
  void ResumeService(const hj::brx::WString& name, hj::brx::StatusChain& status);
  void ResumeAllServices(hj::brx::StatusChain& status);
  void ResetService(const hj::brx::WString& name, hj::brx::StatusChain& status);
  void ResetAllServices(hj::brx::StatusChain& status);
  void ResetServiceStatistics(const hj::brx::WString& name, hj::brx::StatusChain& status);
  void ResetAllServiceStatistics(hj::brx::StatusChain& status);
  void QueueMessage(int32_t type, const hj::brx::WString& argument, hj::brx::StatusChain& status);

  // The listings of the system-administration service, read at once on the
  // caller's thread from the services, never through the queue.
  void GetRoutingTemplateInfo(const hj::brx::WString& serviceName, hj::brx::WString& xml,
                              hj::brx::StatusChain& status);
  void GetVirtualHostInfo(const hj::brx::WString& serviceName, hj::brx::WString& xml,
                          hj::brx::StatusChain& status);
  void GetAllUserServices(hj::brx::WString& xml, hj::brx::StatusChain& status);

 private:
  ServiceAdministration& services_;
  std::unique_ptr<SysAdminQueue> queue_;
  std::unique_ptr<SysAdminThread> thread_;
  hj::brx::osdep::CriticalSection lock_;
  bool started_ = false;
};

}  // namespace tarvel
