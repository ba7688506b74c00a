/*
 * Swaps in stub random sources to check GUID creation: a failing source must make MakeGUID and the
 * Guid constructor throw.
 */
#include "hj/brx/osdep/make_guid.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hj/brx/exception.h"

namespace hj::brx::osdep {
namespace {

bool FailingSource(void*, size_t) { return false; }
bool ZeroSource(void* buffer, size_t bytes) {
  std::memset(buffer, 0, bytes);
  return true;
}

class MakeGuidTest : public ::testing::Test {
 protected:
  // Runs after a failed test too, so a stub does not stay installed for later tests.
  ~MakeGuidTest() override { SetRandomSourceForTest(nullptr); }
};

TEST_F(MakeGuidTest, AFailingRandomSourceThrowsInitializationFailure) {
  SetRandomSourceForTest(&FailingSource);
  EXPECT_THROW(MakeGUID(), exception::InitializationFailure);
  EXPECT_THROW(Guid(), exception::InitializationFailure);
}

TEST_F(MakeGuidTest, AllZeroRandomBytesStillGiveANonNilGuid) {
  SetRandomSourceForTest(&ZeroSource);
  const Guid guid;
  EXPECT_NE(guid, Guid::Nil());
  // Only the version digit 4 and the variant bits, seen as the 8, are set on top of the zero
  // bytes.
  EXPECT_EQ(guid.ToString().Compare(WString(L"{00000000-0000-4000-8000-000000000000}")), 0);
}

}  // namespace
}  // namespace hj::brx::osdep
