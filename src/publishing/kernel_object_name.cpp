/*
 * Settles the "Global\" question from the version first and asks the provider about the suite only
 * for 5.0 and for NT versions below 5. The platform's 6.2 is decided by its major version, so
 * neither suite query runs for it.
 */
#include "publishing/kernel_object_name.h"

#include "hj/brx/osdep/registry.h"

namespace ukm {
namespace {

class PlatformProvider final : public OsVersionProvider {
 public:
  OsVersion Version() const override { return OsVersion{}; }
  std::optional<bool> HasTerminalSuite() const override { return std::nullopt; }
  std::optional<hj::brx::NString> ProductSuite() const override {
    const auto text = hj::brx::osdep::TryReadRegString(
        hj::brx::osdep::RegKey::kLocalMachine,
        hj::brx::WString(L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions"),
        hj::brx::WString(L"ProductSuite"));
    if (!text) return std::nullopt;
    return hj::brx::NString(*text);
  }
};

}  // namespace

const OsVersionProvider& PlatformVersionProvider() {
  static const PlatformProvider provider;
  return provider;
}

bool ComputeNeedsGlobalNamespace(const OsVersionProvider& provider) {
  const OsVersion version = provider.Version();
  if (!version.isNT) return false;
  if (version.major >= 6) return true;
  if (version.major == 5) {
    // 5.1 and 5.2 need the prefix whatever is installed. 5.0 needs it only with the suite, and an
    // unknown answer counts as no.
    if (version.minor != 0) return true;
    return provider.HasTerminalSuite().value_or(false);
  }
  const auto suite = provider.ProductSuite();
  // An unreadable value gives false before the comparison is reached.
  return suite && suite->Compare(hj::brx::NString("Terminal Server")) == 0;
}

bool NeedsGlobalNamespace() {
  static const bool answer = ComputeNeedsGlobalNamespace(PlatformVersionProvider());
  return answer;
}

hj::brx::WString MakeKernelObjectName(const hj::brx::WString& name) {
  return NeedsGlobalNamespace() ? hj::brx::WString(L"Global\\") + name : name;
}

}  // namespace ukm
