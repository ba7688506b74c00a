// One call of a web-method Tav: its own engine reference to the Tav, the
// checksum test, the copying of the request's inputs in and the outputs
// back into the request's description, and the run itself on the caller's
// thread. Created, run and deleted by the Tav's manager on the request's
// thread; AbortTav may come from any other thread meanwhile.
#pragma once

#include <cstdint>

#include "engine/kr_cint_table.h"
#include "hj/brx/ref_ptr.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace belmix {
class TavInfo;
}

namespace tarvel {

class I_AppRef;
class I_TavRef;

class TavInstance {
 public:
  // Opens the Tav by the description's path (no password, parameter block
  // fetched); -67003 when the engine refuses.
  TavInstance(uint32_t serviceHandle, I_AppRef* appRef, belmix::TavInfo* tavInfo,
              hj::brx::StatusChain& status);
  ~TavInstance();  // releases the reference
  TavInstance(const TavInstance&) = delete;
  TavInstance& operator=(const TavInstance&) = delete;

  // Checksum, inputs, run, outputs; outputs read before a failure stay.
  void RunTav(hj::brx::StatusChain& status);
  // Asks the engine to abort the run (also one about to begin); never waits.
  // Safe from any thread while RunTav runs.
  void AbortTav(hj::brx::StatusChain& status);

 private:
  bool CheckChecksum(hj::brx::StatusChain& status);
  // The Tav's name as traces and errors show it.
  hj::brx::NString Name() const;
  void CopyTerminals(bool outputsOnly, hj::brx::StatusChain& status);

  belmix::TavInfo* tavInfo_;
  hj::brx::RefPtr<I_TavRef> pTavRef_;
  // Read-only copies for AbortTav, so that it never touches the reference
  // object that the running thread uses.
  KRRefId tavRefId_ = 0;
  const KRCIntTable* table_ = nullptr;
};

}  // namespace tarvel
