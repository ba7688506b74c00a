// The core's one export, and the failing forms that separate builds of this
// file give: no export at all, an object of another interface, or no object
// while reporting success.
#include "core.h"

namespace {

class NotACore final : public hj::sarnXT::IRefCounted {
 public:
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }
};

}  // namespace

#ifndef SARNCORE_NO_EXPORT
extern "C" HJ_SARNXT_API hj::sarnXT::IRefCounted* GetInterface(std::uint32_t version,
                                                               std::int32_t* statusCode) {
  if (version != hj::sarnXT::kSarnXT3Version) {
    *statusCode = hj::sarnXT::kCoreBadVersion;
    return nullptr;
  }
  *statusCode = 0;
#if defined(SARNCORE_WRONG_INTERFACE)
  static NotACore other;
  return &other;
#elif defined(SARNCORE_NULL_RESULT)
  return nullptr;
#else
  sarncore::TheCore().AddRef();
  return &sarncore::TheCore();
#endif
}
#endif

// How many references the runtime's side holds to the core.
extern "C" HJ_SARNXT_API std::uint32_t SarnCoreReferencesForTest() {
  return sarncore::TheCore().References();
}
