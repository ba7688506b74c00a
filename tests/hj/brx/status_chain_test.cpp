/*
 * Exercises a status object that is passed along a row of operations and carries a code, an
 * optional text and a further block. Negative codes stop later operations, while zero and positive
 * codes let them run. Storing a code drops the text that went with the old one. Allocation
 * failures are injected through a task allocator hook whose setting outlives a single call, so the
 * test that uses it puts it back to (0, 0).
 */
#include "hj/brx/status_chain.h"

#include <gtest/gtest.h>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/task_allocator.h"

namespace hj::brx {
namespace {

// The caller rule every operation follows: a chain holding an error means do nothing.
int calls = 0;
void Operation(int32_t result, StatusChain& status) {
  if (status.IsError()) return;
  ++calls;
  if (result != 0) status.SetCode(result);
}

TEST(StatusChainTest, AnOperationReceivingAnErrorDoesNothing) {
  calls = 0;
  StatusChain status;
  Operation(0, status);
  Operation(5, status);  // a warning does not stop the next step
  Operation(-67004, status);
  Operation(-1, status);
  Operation(0, status);
  // The results 0, 5 and -67004 are counted; the last two calls return at the check, so -1 cannot
  // replace the first error.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(status.code, -67004);
}

TEST(StatusChainTest, ANewChainIsClean) {
  const StatusChain status;
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.description, nullptr);
  EXPECT_EQ(status.further, nullptr);
  EXPECT_TRUE(status.IsOk());
  // With no description held the text is empty, not null, so it can be compared or printed without
  // a check.
  EXPECT_STREQ(status.DescriptionText(), L"");
}

TEST(StatusChainTest, SettingACodeReleasesTheDescription) {
  StatusChain status;
  status.CreateDescription(L"older text");
  ASSERT_NE(status.description, nullptr);
  status.SetError(-67502);
  EXPECT_EQ(status.description, nullptr);
  EXPECT_EQ(status.code, -67502);
  status.CreateDescription(L"warning text");
  status.SetCode(67200);
  EXPECT_EQ(status.description, nullptr);
  EXPECT_TRUE(status.IsWarning());
}

TEST(StatusChainTest, CreateDescriptionAssignsOverAHeldOne) {
  StatusChain status;
  // Null text still creates a description, one that holds the empty string.
  status.CreateDescription(nullptr);
  ASSERT_NE(status.description, nullptr);
  EXPECT_STREQ(status.DescriptionText(), L"");
  const WString* held = status.description;
  status.CreateDescription(L"second");
  // The same address shows that the second text went into the held string and did not replace the
  // object.
  EXPECT_EQ(status.description, held);
  EXPECT_STREQ(status.DescriptionText(), L"second");
  status.ClearDescription();
  status.ClearDescription();  // nothing held: nothing to do
  EXPECT_EQ(status.description, nullptr);
}

TEST(StatusChainTest, CreateDescriptionFailingToAllocateLeavesNoDescription) {
  StatusChain status;
  for (uint32_t succeeding : {0u, 1u}) {  // the chain's block, then the string's block
    SCOPED_TRACE(succeeding);
    // Lets the given number of allocations through, then fails one. With 1 the object's block
    // already exists when the string's block fails, so it has to be given back.
    FailTaskAllocationsForTest(succeeding, 1);
    EXPECT_THROW(status.CreateDescription(L"text"), std::bad_alloc);
    EXPECT_EQ(status.description, nullptr);
  }
  FailTaskAllocationsForTest(0, 0);
}

TEST(StatusChainTest, DestroyingReleasesBothBlocks) {
  // Run under LeakSanitizer: a leak of either block or the string's own block fails.
  StatusChain status;
  status.CreateDescription(L"a description long enough to own its block");
  status.further = CoTaskAlloc(64);
  status.ReleaseChain();
  EXPECT_EQ(status.further, nullptr);
  // Attached after ReleaseChain so that the destructor also has a block to free.
  status.further = CoTaskAlloc(16);
}

TEST(StatusChainTest, FromAnExceptionTakesItsCodeAndText) {
  StatusChain status;
  status.SetFromException(exception::AccessDenied(WString(L"/tmp/x")));
  EXPECT_EQ(status.code, kStatusAccessDenied);
  EXPECT_STREQ(status.DescriptionText(), L"Access denied: /tmp/x");
}

TEST(StatusChainTest, AnExceptionWhoseCodeIsNotAnErrorStillReportsAnError) {
  StatusChain fromPosix;
  fromPosix.SetFromException(osdep::PosixError(0));  // StatusCode 0 would read as success
  EXPECT_TRUE(fromPosix.IsError());
  EXPECT_EQ(fromPosix.code, kStatusUnspecified);
  StatusChain fromWinError;
  fromWinError.SetFromException(osdep::WinError(2));  // StatusCode 7 would read as a warning
  EXPECT_EQ(fromWinError.code, kStatusUnspecified);
  // Only the code is replaced; the exception's text is kept.
  EXPECT_STREQ(fromWinError.DescriptionText(), L"No such file or directory");
}

}  // namespace
}  // namespace hj::brx
