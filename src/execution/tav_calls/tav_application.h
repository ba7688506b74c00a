// One service's application in the run-time engine: the engine of the
// Korlan version the service asks for (the host program's own when its
// version matches), a context of the service's own in it, and one
// TavInstanceManager per registered Tav, by name (ignoring case). Owned by
// the application server; registration runs on the administration thread,
// calls on request threads. A read-mostly lock guards the map only, and a
// manager found for a call stays alive for it through a share of its
// processor, so calls on many threads touch no common cache line here. No
// lock is held while a Tav runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "hj/brx/read_mostly_lock.h"
#include "hj/brx/ref_ptr.h"
#include "hj/brx/spread_share.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "traceengine/my_trace_logger.h"

namespace belmix {
class TavInfo;
}

namespace tarvel {

class I_AppRef;
class TavCallAbort;
class TavInstanceManager;
struct TavEnvironment;

class TavApplication {
 public:
  // Opens the engine application: -67002 when no engine gives one; a
  // registry failure while choosing the engine stays in status (-67023).
  // debug has no effect.
  TavApplication(const hj::brx::WString& name, uint32_t serviceHandle, const char* krVersion,
                 bool debug, const TavEnvironment& environment, hj::brx::StatusChain& status);
  // Destroys every manager, then releases the engine application.
  ~TavApplication();
  TavApplication(const TavApplication&) = delete;
  TavApplication& operator=(const TavApplication&) = delete;

  // A manager for the Tav after its checksum test (the test's error otherwise).
  void RegisterTav(belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);
  void UnregisterTav(belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);  // -67005 unknown
  void RunTav(belmix::TavInfo* request, hj::brx::StatusChain& status,
              TavCallAbort* abort = nullptr);
  void RunAUXTav(belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);
  void StopAUXTav(belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);
  // Nothing for an unknown Tav.
  void CacheTav(belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);
  void FlushTav(belmix::TavInfo* tavInfo, hj::brx::StatusChain& status);
  // Hard-stops every Tav, each with a status of its own; status is not changed.
  void HammerStop(hj::brx::StatusChain& status);

  // Lent: valid while the application lives; null when it was not opened.
  I_AppRef* GetAppRef() const { return pAppRef_.Get(); }
  const hj::brx::WString& getName() const { return name_; }
  const hj::brx::WString& getContextName() const { return contextName_; }
  // The manager of a registered Tav, or null.
  std::shared_ptr<TavInstanceManager> FindManagerForTest(const hj::brx::WString& tavName);

  // Digits and the first '.', up to the second '.' or any other character
  // ("8.6.1" and "8.6f1" give "8.6", "86" stays "86").
  static hj::brx::NString StripKRVersion(const char* text, hj::brx::StatusChain& status);
  // Value "Path" of registry key "SOFTWARE\Veltrane\Korlan Run-Time\<version>"
  // into path; -67023 when it cannot be read.
  static void GetKRRunTimeDllPath(const hj::brx::NString& version, hj::brx::NString* path,
                                  hj::brx::StatusChain& status);

 private:
  void OpenEngineApplication(hj::brx::StatusChain& status);
  // The host's own engine, kept when its version is wanted; otherwise let go,
  // with folder set to the registry's folder of the wanted version.
  bool OpenHostEngine(const hj::brx::NString& wanted, hj::brx::NString* folder,
                      const hj::traceengine::FunctionTraceScope& scope,
                      hj::brx::StatusChain& status);
  // The engine of the wanted version: with folder as the context's second
  // text, then once more without one; error is the last attempt's.
  bool OpenVersionEngine(const hj::brx::NString& wanted, const hj::brx::NString& folder,
                         const hj::traceengine::FunctionTraceScope& scope, uint32_t* error);
  std::shared_ptr<TavInstanceManager> Find(const hj::brx::WString& tavName);
  // The Tav's manager; otherwise unknownLine (with the Tav's name) as the
  // operation's error line, and -67005.
  std::shared_ptr<TavInstanceManager> FindOrReport(const belmix::TavInfo& tavInfo,
                                                   const hj::traceengine::FunctionTraceScope& scope,
                                                   const char* unknownLine,
                                                   hj::brx::StatusChain& status);

  const hj::brx::WString name_;
  const uint32_t serviceHandle_;
  const hj::brx::NString krVersion_;
  const TavEnvironment& environment_;
  hj::brx::RefPtr<I_AppRef> pAppRef_;
  hj::brx::WString contextName_;
  hj::brx::NString narrowContextName_;  // what the engine receives
  std::map<hj::brx::WString, hj::brx::SpreadShare<TavInstanceManager>> managers_;
  hj::brx::ReadMostlyLock lock_;
};

}  // namespace tarvel
