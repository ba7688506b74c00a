// One call of a library's interface export ("GetInterface", whose rule
// hj_interface/interface_export.h gives): the export is asked for an
// interface of a given version and reports in the caller's status chain.
// Used from one thread; the chain is the caller's and outlives the call.
#pragma once

#include <cstdint>
#include <utility>

#include "hj/brx/ref_counted.h"
#include "hj/brx/ref_ptr.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "hj_interface/interface_export.h"

namespace hj::brx {

namespace osdep {
class SharedLibrary;
}

class GetInterfaceCall {
 public:
  // Empties the chain's description and further block and presets its code to
  // kStatusFail, so a call never made, or an export that sets no code, fails.
  GetInterfaceCall(uint32_t version, StatusChain& status,
                   const WString& exportName = WString(L"GetInterface"));

  // Missing export: code kStatusMissingExport and a null result. Otherwise the
  // export's code stays in the chain and result holds the interface unless
  // that code is an error (a pointer returned with an error is released).
  void operator()(const osdep::SharedLibrary& library, RefPtr<IRefCounted>& result) const {
    Call(library, result);
  }

  // The same for a library whose interfaces derive from a reference base of
  // its own (with AddRef and Release as its two slots): the export returns Base*.
  template <typename Base>
  void Call(const osdep::SharedLibrary& library, RefPtr<Base>& result) const {
    result.Reset();
    using Export = Base* (*)(uint32_t version, StatusChain * status);
    const auto entry = reinterpret_cast<Export>(FindExport(library));
    if (entry == nullptr) return;
    RefPtr<Base> returned = RefPtr<Base>::Adopt(entry(version_, status_));
    if (!status_->IsError()) result = std::move(returned);
  }

 private:
  // The export's address; missing: null and kStatusMissingExport.
  void* FindExport(const osdep::SharedLibrary& library) const;

  uint32_t version_;
  StatusChain* status_;
  WString exportName_;
};

// The release assert of a library whose export succeeded with an object that
// is not of the interface asked for.
void ReportInterfaceNotCastable() noexcept;

}  // namespace hj::brx
