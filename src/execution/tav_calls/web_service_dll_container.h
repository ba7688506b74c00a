// The library of compiled code behind a "C_REST" service: loads it from the
// service's own directory, finds its entries (the service's name followed by
// "Run", "Init", "Pause", "Resume", "Finalize") and calls them. Run may be
// called from many request threads at once, the life-cycle entries from the
// administration thread; destruction waits until no Run is inside the
// library, refuses new ones, and only then unloads it. Owned by the service.
#pragma once

#include <cstdint>
#include <memory>

#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/event.h"
#include "hj/brx/osdep/shared_library.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace belmix {
class ITavInfo;
}

namespace tarvel {

class SysAdminManager;

class WebServiceDllContainer {
 public:
  // The entries a service library must offer, in the order they are looked up.
  enum Entry { kRun = 0, kInit, kPause, kResume, kFinalize, kEntryCount };

  // Loads dllPath (the service description's text) inside serviceDirectory,
  // then finds the five entries named by serviceName. A path that is
  // absolute, climbs out with "..", or leaves through a symbolic link is
  // refused like a library that cannot be loaded (-67030). A failed
  // construction leaves its error in status; such a container is not used.
  WebServiceDllContainer(const hj::brx::WString& serviceDirectory, const hj::brx::WString& dllPath,
                         const hj::brx::WString& serviceName, hj::brx::StatusChain& status);
  ~WebServiceDllContainer();
  WebServiceDllContainer(const WebServiceDllContainer&) = delete;
  WebServiceDllContainer& operator=(const WebServiceDllContainer&) = delete;

  // Finds prefix + "SetSysAdminManager" and calls it once with manager;
  // -67029 when the library does not offer it.
  void LoadSetSysAdminManagerFnPtr(const hj::brx::WString& prefix, SysAdminManager* manager,
                                   hj::brx::StatusChain& status);

  // Calls the run entry for one request on this thread. An exception that
  // leaves the library is caught here (-67023); a call that comes while the
  // container is being destroyed is refused (-67030).
  void Run(belmix::ITavInfo* tavInfo, uint32_t requestId, hj::brx::StatusChain& status);
  void Init(hj::brx::StatusChain& status) { CallLifeCycle(kInit, status); }
  void Pause(hj::brx::StatusChain& status) { CallLifeCycle(kPause, status); }
  void Resume(hj::brx::StatusChain& status) { CallLifeCycle(kResume, status); }
  void Finalize(hj::brx::StatusChain& status) { CallLifeCycle(kFinalize, status); }

  // The library's path after joining and decoration (".so"); empty when refused.
  const hj::brx::WString& getDllPath() const { return dllPath_; }

 private:
  void LoadDll(const hj::brx::WString& serviceDirectory, const hj::brx::WString& dllPath,
               hj::brx::StatusChain& status);
  void LoadFnPtrs(const hj::brx::WString& prefix, hj::brx::StatusChain& status);
  void CallLifeCycle(Entry entry, hj::brx::StatusChain& status);
  bool enterCall();  // false once destruction began
  void leaveCall();
  bool waitNoCalls(uint32_t timeoutMs);

  std::unique_ptr<hj::brx::osdep::SharedLibrary> library_;
  hj::brx::osdep::Event idle_{false, false};  // auto-reset; set when the last Run leaves
  hj::brx::osdep::CriticalSection lock_;      // guards callCount_ and closing_
  uint32_t callCount_ = 0;
  bool closing_ = false;
  void* entries_[kEntryCount] = {};
  hj::brx::WString dllPath_;
};

}  // namespace tarvel
