#include "hj/brx/get_interface_call.h"

#include <utility>

#include "hj/brx/osdep/shared_library.h"
#include "hj/brx/status_codes.h"

namespace hj::brx {

GetInterfaceCall::GetInterfaceCall(uint32_t version, StatusChain& status,
                                   const WString& exportName)
    : version_(version), status_(&status), exportName_(exportName) {
  status.ReleaseChain();
  status.ClearDescription();
  status.code = kStatusFail;
}

void GetInterfaceCall::operator()(const osdep::SharedLibrary& library,
                                  RefPtr<IRefCounted>& result) const {
  result.Reset();
  const auto entry =
      reinterpret_cast<GetInterfaceExport>(library.GetProcAddress(exportName_, true));
  if (entry == nullptr) {
    status_->SetCode(kStatusMissingExport);
    return;
  }
  RefPtr<IRefCounted> returned = RefPtr<IRefCounted>::Adopt(entry(version_, status_));
  if (!status_->IsError()) result = std::move(returned);
}

}  // namespace hj::brx
