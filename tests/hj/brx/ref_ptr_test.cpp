// A RefPtr releases each reference it holds exactly once: on reset, on
// assignment, on destruction, and before an export writes a new one
// through Out().
#include "hj/brx/ref_ptr.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace hj::brx {
namespace {

class Counted {
 public:
  uint32_t AddRef() { return ++count; }
  uint32_t Release() { return --count; }
  uint32_t count = 1;  // the creator's reference
};

// An export that hands out a counted reference.
void HandOut(Counted* object, Counted** out) {
  object->AddRef();
  *out = object;
}

TEST(RefPtrTest, OutReleasesWhatItHeldBeforeANewReferenceIsWritten) {
  Counted first;
  Counted second;
  {
    RefPtr<Counted> held;
    EXPECT_TRUE(held == nullptr);
    HandOut(&first, held.Out());
    EXPECT_EQ(first.count, 2u);
    EXPECT_TRUE(held != nullptr);
    EXPECT_EQ(&*held, &first);
    HandOut(&second, held.Out());
    EXPECT_EQ(first.count, 1u);
    EXPECT_EQ(second.count, 2u);
  }
  EXPECT_EQ(second.count, 1u);
}

TEST(RefPtrTest, SharingCopyingAndDetachingKeepTheCountsExact) {
  Counted object;
  {
    RefPtr<Counted> shared = RefPtr<Counted>::Share(&object);
    RefPtr<Counted> copy = shared;
    EXPECT_EQ(object.count, 3u);
    RefPtr<Counted> adopted = RefPtr<Counted>::Adopt(copy.Detach());
    EXPECT_TRUE(copy == nullptr);
    EXPECT_EQ(object.count, 3u);
    shared.Reset();
    EXPECT_EQ(object.count, 2u);
  }
  EXPECT_EQ(object.count, 1u);
}

}  // namespace
}  // namespace hj::brx
