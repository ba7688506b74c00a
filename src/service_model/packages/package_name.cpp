/*
 * Recognises a GUID in a package name and adds one where it is lacking. EnsureGUIDInPackageName
 * decides with IsGUIDString and leaves the rewriting to AppendGUIDToPackageName.
 */
#include "service_model/packages/package_name.h"

#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_loops.hpp>

#include <algorithm>

#include "hj/brx/exception.h"
#include "hj/brx/guid.h"
#include "service_model/common/service_model_status.h"

namespace belmix {
namespace {

using hj::brx::NString;
using hj::brx::WString;

constexpr wchar_t kPackageExtension[] = L".krws";
constexpr uint32_t kExtensionLength = 5;
// 8 + 4 + 4 + 4 + 12 digits and 4 hyphens.
constexpr uint32_t kGuidLength = 36;

}  // namespace

bool IsGUIDString(const NString& text, hj::brx::StatusChain& status) {
  if (status.IsError()) return false;
  namespace sp = boost::spirit::classic;
  // Built per call: classic rules are cheap and no state is shared by threads.
  const sp::rule<> group4 = sp::repeat_p(4)[sp::xdigit_p];
  // The last group of 12 digits is written as three groups of 4.
  const sp::rule<> guid = sp::repeat_p(8)[sp::xdigit_p] >> '-' >> group4 >> '-' >> group4 >> '-' >>
                          group4 >> '-' >> group4 >> group4 >> group4;
  return sp::parse(text.begin(), text.end(), guid).full;
}

void AppendGUIDToPackageName(WString& name, uint32_t n) {
  // Made before the name is touched, so a failure here leaves the name as it was.
  const WString guid = hj::brx::Guid().ToString();  // "{...}"
  // The cut is capped at the length. With n = 5, "Orders.krws" becomes "Orders" and then
  // "Orders-", the GUID and ".krws".
  name.Erase(name.Length() - std::min(n, name.Length()));
  name.Append(L"-");
  name.Append(guid.Substr(1, kGuidLength));
  name.Append(kPackageExtension);
}

bool NormalisePackageExtension(WString& name) {
  const uint32_t length = name.Length();
  // The length test comes first, as the subtraction would wrap for a shorter name.
  if (length < kExtensionLength ||
      !(name.Substr(length - kExtensionLength) == WString(kPackageExtension))) {
    return false;
  }
  name.Replace(length - kExtensionLength, kExtensionLength, kPackageExtension);
  return true;
}

void EnsureGUIDInPackageName(WString& name, hj::brx::StatusChain& status) {
  if (status.IsError() || name.Find(kPackageExtension) == WString::npos) return;
  const uint32_t length = name.Length();
  // At least 42 characters are needed, so one or more must stand before the GUID.
  if (length > kGuidLength + kExtensionLength &&
      IsGUIDString(NString(name.Substr(length - kExtensionLength - kGuidLength, kGuidLength)),
                   status))
    return;
  try {
    AppendGUIDToPackageName(name, kExtensionLength);
  } catch (const hj::brx::exception::Exception&) {
    status.SetError(kStatusUnexpectedException);
  }
}

}  // namespace belmix
