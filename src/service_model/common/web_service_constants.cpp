/*
 * Looks up the shared name tables, turning codes that start at 1 into array indexes and back.
 */
#include "service_model/common/web_service_constants.h"

namespace belmix {

const wchar_t* WebServiceConstants::MethodKindName(MethodKind kind) {
  const auto code = static_cast<uint32_t>(kind);
  constexpr uint32_t kKindCount = std::size(MethodKindNames);
  // Zero would wrap to a huge index; 0 and 7 both yield the last name, "Invalid".
  if (code < 1 || code > kKindCount) return MethodKindNames[kKindCount - 1];
  return MethodKindNames[code - 1];
}

uint32_t WebServiceConstants::ServiceTypeFromName(const hj::brx::WString& text) {
  for (uint32_t index = 0; index < kServiceTypeCount; ++index) {
    if (text == ServiceTypeNames[index]) return index + 1;
  }
  return kServiceTypeCount;
}

}  // namespace belmix
