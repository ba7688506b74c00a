// Names of kernel objects (the named mutexes of companion services): whether
// they need the "Global\" prefix, decided once per process from the operating
// system's version. The version comes from a provider so that every branch of
// the decision can be exercised; the process-wide answer is thread-safe.
#pragma once

#include <cstdint>
#include <optional>

#include "hj/brx/string_base.h"

namespace ukm {

struct OsVersion {
  bool isNT = true;
  uint32_t major = 6;
  uint32_t minor = 2;
};

class OsVersionProvider {
 public:
  virtual ~OsVersionProvider() = default;
  virtual OsVersion Version() const = 0;
  // Whether the terminal-services suite is installed; nothing when the
  // version-test functions cannot be found.
  virtual std::optional<bool> HasTerminalSuite() const = 0;
  // The "ProductSuite" text of ...\Control\ProductOptions; nothing when unreadable.
  virtual std::optional<hj::brx::NString> ProductSuite() const = 0;
};

// This platform: an NT-family system of version 6.2.
const OsVersionProvider& PlatformVersionProvider();

// The decision itself, for any provider.
bool ComputeNeedsGlobalNamespace(const OsVersionProvider& provider);

// ComputeNeedsGlobalNamespace(PlatformVersionProvider()), computed once.
bool NeedsGlobalNamespace();

// "Global\" + name when NeedsGlobalNamespace(), else name.
hj::brx::WString MakeKernelObjectName(const hj::brx::WString& name);

}  // namespace ukm
