/*
 * Carries one call through the engine: the constructor opens a reference, RunTav tests the
 * checksum, copies the inputs in, runs and copies the outputs back, and the destructor closes the
 * reference. Each step needs the one before it, and the first error ends the call. Values travel
 * through the request's description, which the caller owns and which must outlive the instance.
 * AbortTav stands apart: it uses just the id and function table saved at construction, so it needs
 * no lock against the running thread.
 */
#include "execution/tav_calls/tav_instance.h"

#include "execution/engine_bridge/execution_status.h"
#include "execution/engine_bridge/kr_cint_functions.h"
#include "execution/engine_bridge/kr_ref_interfaces.h"
#include "execution/tav_calls/tav_checksum.h"
#include "execution/tav_calls/terminal_copy.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/values/tav_info.h"

namespace tarvel {

namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::traceengine::FunctionTraceScope;

constexpr int32_t kMethodAbort = KR_TAV_METHOD_ABORT;

}  // namespace

TavInstance::TavInstance(uint32_t /*serviceHandle*/, I_AppRef* appRef, belmix::TavInfo* tavInfo,
                         StatusChain& status)
    : tavInfo_(tavInfo) {
  FunctionTraceScope scope(Logger(), kTagTavInstance, "TavInstance::TavInstance");
  if (status.IsError()) return;
  const NString path(tavInfo_->getPath());
  uint32_t error = 0;
  // A null appRef is treated like a refusal by the engine, with err=[0] in the log because no
  // engine call was made.
  if (appRef == nullptr ||
      appRef->OpenTavRef(path.c_str(), nullptr, 0, true, pTavRef_.Out(), &error) != S_OK) {
    pTavRef_.Reset();
    scope.Error("Attempt to create pTavRef_ failed; tav=[%s] getTavPath=[%s] err=[%d]",
                Name().c_str(), path.c_str(), static_cast<int>(error));
    status.SetError(kStatusTavRefNotCreated);
    return;
  }
  // Both copies are written before the manager puts the instance among its running calls, so an
  // aborting thread sees them complete. After a failed open table_ stays null, and AbortTav does
  // nothing.
  pTavRef_->GetTavRefId(&tavRefId_);
  table_ = pTavRef_->GetCIntFunctionTable();
  HJ_TRACE(Logger(), kTagTavCallDetails, scope.Function(), "Created pTavRef_; tav=[%s]",
           Name().c_str());
}

TavInstance::~TavInstance() {
  FunctionTraceScope scope(Logger(), kTagTavInstance, "TavInstance::~TavInstance");
  if (pTavRef_ == nullptr) return;
  pTavRef_.Reset();
  HJ_TRACE(Logger(), kTagTavCallDetails, scope.Function(), "Released pTavRef_; tav=[%s]",
           Name().c_str());
}

NString TavInstance::Name() const { return NString(tavInfo_->getName()); }

void TavInstance::RunTav(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagTavInstance, "TavInstance::RunTav");
  // Without a reference the constructor has already reported the failure, so nothing is added
  // here.
  if (status.IsError() || pTavRef_ == nullptr) return;
  HJ_TRACE(Logger(), kTagTavCallDetails, scope.Function(),
           "===================== RunTav::%s =====================\n", Name().c_str());
  HJ_TRACE(Logger(), kTagTavCallDetails, scope.Function(),
           "----------------- Input Terminals --------------------\n");
  // The test comes before any terminal is touched: a Tav that does not match its description gets
  // no inputs and is not run.
  if (!CheckChecksum(status)) return;
  CopyTerminals(false, status);
  if (status.IsError()) return;

  uint32_t error = 0;
  if (pTavRef_->Run(&error, 0, 0, false) != S_OK) {
    scope.Error("CallTav failed; tav=[%s] err=[%d]", Name().c_str(), static_cast<int>(error));
    status.SetError(kStatusTavCallFailed);
    return;
  }
  HJ_TRACE(Logger(), kTagTavCallDetails, scope.Function(), "CallTav\tsucceeded; tav=[%s]",
           Name().c_str());
  HJ_TRACE(Logger(), kTagTavCallDetails, scope.Function(),
           "----------------- Output Terminals -------------------\n");
  CopyTerminals(true, status);
}

bool TavInstance::CheckChecksum(StatusChain& status) {
  uint32_t calculated = 0;
  if (!ReadTavChecksum(*pTavRef_, &calculated)) {
    hj::traceengine::TraceError(Logger(), "TavInstance::RunTav",
                                "Obtaining checksum from Tav failed; tav=[%s]", Name().c_str());
    status.SetError(kStatusChecksum);
    return false;
  }
  // Compared as unsigned 32-bit numbers, while the trace below prints them signed: 4294967295
  // matches 4294967295 and is shown as -1.
  if (calculated != tavInfo_->getChecksum()) {
    hj::traceengine::TraceError(Logger(), "TavInstance::RunTav",
                                "Checksum validation failed; tav [%s]", Name().c_str());
    status.SetError(kStatusChecksum);
    return false;
  }
  HJ_TRACE(Logger(), kTagTavCallDetails, "TavInstance::RunTav",
           "Tav CPTM Checksum: Calculated=[%d], Stored=[%d],Validated=[%s]",
           static_cast<int>(calculated), static_cast<int>(tavInfo_->getChecksum()), "true");
  return true;
}

// Before the run (outputsOnly false): every output is read once with a
// status of its own, so it holds the Tav's current value even if the call
// fails, and every input with a value is copied in. After the run: the
// outputs, with the caller's status.
void TavInstance::CopyTerminals(bool outputsOnly, StatusChain& status) {
  // getNextTerminal takes no position, so the description itself keeps the place in the list, and
  // one description cannot be walked by two loops at once. Example: input A has a value, input B
  // has none, C is an output. The first pass writes A, skips B and reads C; the second pass reads
  // C alone.
  for (belmix::TerminalParam* terminal = tavInfo_->getFirstTerminal(); terminal != nullptr;
       terminal = tavInfo_->getNextTerminal()) {
    belmix::IKRParameter* parameter = terminal->getParameter();
    if (parameter == nullptr) continue;
    const uint8_t n = terminal->getConnPaneNum();
    if (terminal->IsOutput()) {
      if (outputsOnly) {
        CopyParamDataFromTerminal(*pTavRef_, *parameter, n, status);
        TraceTerminalValue(*terminal, status);
      } else {
        // A failed early read must not stop the call, so its error ends with this chain.
        StatusChain own;
        CopyParamDataFromTerminal(*pTavRef_, *parameter, n, own);
      }
    } else if (!outputsOnly && parameter->IsValueSet()) {
      CopyParamDataToTerminal(*pTavRef_, *parameter, n, status);
      TraceTerminalValue(*terminal, status);
    }
  }
}

void TavInstance::AbortTav(StatusChain& status) {
  FunctionTraceScope scope(Logger(), kTagTavInstance, "TavInstance::AbortTav");
  // A null table means the Tav was never opened, so there is no run to abort.
  if (status.IsError() || table_ == nullptr) return;
  KRCIntFunctions(table_).TavInvokeMethod(tavRefId_, kMethodAbort, 0, nullptr, nullptr);
}

}  // namespace tarvel
