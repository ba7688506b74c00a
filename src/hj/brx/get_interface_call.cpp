/*
 * Holds the parts of an export call that do not depend on the interface type: the chain is preset
 * to failure, then the template Call looks up the entry here and runs it.
 */
#include "hj/brx/get_interface_call.h"

#include "hj/brx/osdep/shared_library.h"
#include "hj/brx/release_assert.h"
#include "hj/brx/status_codes.h"

namespace hj::brx {

GetInterfaceCall::GetInterfaceCall(uint32_t version, StatusChain& status, const WString& exportName)
    : version_(version), status_(&status), exportName_(exportName) {
  status.ReleaseChain();
  status.ClearDescription();
  status.code = kStatusFail;
}

void* GetInterfaceCall::FindExport(const osdep::SharedLibrary& library) const {
  void* entry = library.GetProcAddress(exportName_, true);
  // The null returned with this code makes Call stop before it calls the entry.
  if (entry == nullptr) status_->SetCode(kStatusMissingExport);
  return entry;
}

void ReportInterfaceNotCastable() noexcept {
  ReportReleaseAssert(
      "false",
      "if getInterfaceFunc() succeeds, the returned pointer should be castable to the desired "
      "interface",
      "hj/brx/LoadSharedLibrary", 263);
}

}  // namespace hj::brx
