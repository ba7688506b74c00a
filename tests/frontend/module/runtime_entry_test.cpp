// The runtime's start-up and release in the test process, and the module
// object the web server makes: reference counts, the objects that exist, the
// shutting-down flag, and failures that leave nothing behind.
#include <dirent.h>
#include <gtest/gtest.h>

#include <thread>

#include "frontend/common/frontend_runtime.h"
#include "frontend/module/runtime_entry.h"
#include "frontend/module/runtime_world.h"
#include "frontend/module/web_service_handler_module.h"
#include "service_management/runtime_state.h"

namespace tarvel::testing {
namespace {

// Threads of the process now. The first count starts and joins a thread, so
// that helpers a sanitizer starts with the first thread are already there.
int ThreadCount() {
  // The static's initialiser runs once per process, at the first count, so later counts cost no
  // extra thread.
  static const bool warmedUp = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warmedUp;
  // A thread has one entry in the task folder, named by its id. Leaving out names that start with
  // a dot skips "." and "..", so a process with one thread gives 1.
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// The caller must take threadsBefore before it starts the runtime; a thread still running after
// the last release then shows as a higher count.
void ExpectNothingLeft(int threadsBefore) {
  const RuntimeStateForTest state = GetRuntimeStateForTest();
  EXPECT_EQ(state.referenceCount, 0);
  EXPECT_FALSE(state.initialized);
  EXPECT_FALSE(state.serviceManager || state.sysAdminManager || state.fileTransferServer ||
               state.sessionManager || state.statusManager);
  EXPECT_EQ(GetFrontendRuntime().serviceManager, nullptr);
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

class RuntimeEntryTest : public ::testing::Test {
 protected:
  // A test may end, or stop at a failed ASSERT, with references held. Releasing down to 0 keeps
  // the process-wide runtime from reaching the next test, and it happens before world_ and its
  // folders go.
  void TearDown() override {
    while (GetRuntimeStateForTest().referenceCount > 0) ReleaseTarvel();
  }

  // A fresh chain for each call, because an error left in a shared one would keep the next start
  // from doing its work.
  int Init() {
    hj::brx::StatusChain status;
    InitTarvel(status);
    return status.code;
  }

  // Declared before threadsBefore_ and so built first: a thread the world itself starts is already
  // in that count.
  RuntimeWorld world_;
  const int threadsBefore_ = ThreadCount();
};

// The count goes 1, 2, 1, 0: the first release keeps the runtime, the second takes it down and
// sets the shutting-down flag. The next start must clear the flag; its reference is left to
// TearDown.
TEST_F(RuntimeEntryTest, TwoInitialisationsNeedTwoReleases) {
  ASSERT_EQ(Init(), 0);
  const RuntimeStateForTest started = GetRuntimeStateForTest();
  EXPECT_TRUE(started.initialized);
  EXPECT_TRUE(started.serviceManager && started.sysAdminManager && started.fileTransferServer &&
              started.sessionManager);
  EXPECT_NE(GetFrontendRuntime().serviceManager, nullptr);
  EXPECT_NE(GetFrontendRuntime().sessionManager, nullptr);
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(GetRuntimeStateForTest().referenceCount, 2);
  ReleaseTarvel();
  EXPECT_TRUE(GetRuntimeStateForTest().initialized);
  EXPECT_FALSE(IsRuntimeShuttingDown());
  ReleaseTarvel();
  ExpectNothingLeft(threadsBefore_);
  EXPECT_TRUE(IsRuntimeShuttingDown());
  ASSERT_EQ(Init(), 0);
  EXPECT_FALSE(IsRuntimeShuttingDown());
}

// An unmatched release must not push the count to -1, or the next start would bring it only to 0.
// Here it stays 0, goes to 1, then back to 0 and stays there.
TEST_F(RuntimeEntryTest, ReleaseWithoutInitialisationChangesNothing) {
  ReleaseTarvel();
  ExpectNothingLeft(threadsBefore_);
  ASSERT_EQ(Init(), 0);
  ReleaseTarvel();
  ReleaseTarvel();
  ExpectNothingLeft(threadsBefore_);
}

TEST_F(RuntimeEntryTest, AnErrorAlreadyInTheStatusStartsNothing) {
  hj::brx::StatusChain status;
  status.SetError(-1);
  InitTarvel(status);
  EXPECT_EQ(status.code, -1);
  ExpectNothingLeft(threadsBefore_);
}

TEST_F(RuntimeEntryTest, StatusManagerExistsOnlyWhenEnabledAndNeverStopsStartUp) {
  // Done once, outside the loop, since the link cannot be created twice in one world.
  world_.InstallServerPoints();
  const struct {
    const char* option;
    bool statusManager;
  } rows[] = {{"EnableStatusManager=true\n", true}, {"EnableStatusManager=false\n", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.option);
    world_.WriteOptions(row.option);
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(GetRuntimeStateForTest().statusManager, row.statusManager);
    // Back to 0 references, so the next row's Init is a full start that reads the new options and
    // not a second reference.
    ReleaseTarvel();
  }
}

TEST_F(RuntimeEntryTest, StatusManagerThatCannotPublishLeavesPublishingOff) {
  world_.WriteOptions("EnableStatusManager=true\n");  // no server-point library installed
  ASSERT_EQ(Init(), 0);
  EXPECT_FALSE(GetRuntimeStateForTest().statusManager);
  EXPECT_TRUE(GetRuntimeStateForTest().initialized);
}

TEST_F(RuntimeEntryTest, PackageCallbackAfterReleaseDoesNothing) {
  ASSERT_EQ(Init(), 0);
  ReleaseTarvel();
  OnServicePackageReceived(hj::brx::WString((world_.InstallFolder() + "Gone.krws").c_str()));
  ExpectNothingLeft(threadsBefore_);
}

TEST(RuntimeEntryFailureTest, NoFileTransferServerFailsAndLeavesNothing) {
  RuntimeWorld world("no_export");
  const int threadsBefore = ThreadCount();
  hj::brx::StatusChain status;
  InitTarvel(status);
  EXPECT_LT(status.code, 0);
  ExpectNothingLeft(threadsBefore);

  // The constructor reports a failed runtime start as -1. The module is destroyed at the closing
  // brace, before the check, and must not release a reference it never got.
  int result = 0;
  { WebServiceHandlerModule module(nullptr, result); }
  EXPECT_EQ(result, -1);
  ExpectNothingLeft(threadsBefore);
}

TEST(WebServiceHandlerModuleTest, StartsTheRuntimeAndStopReleasesIt) {
  RuntimeWorld world;
  const int threadsBefore = ThreadCount();
  // A value the constructor is not expected to give, so 0 shows that it wrote the result.
  int result = -2;
  auto module = std::make_unique<WebServiceHandlerModule>(nullptr, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(GetRuntimeStateForTest().referenceCount, 1);
  module->stop();
  module->stop();  // a second stop releases nothing more
  module.reset();
  ExpectNothingLeft(threadsBefore);
}

TEST(WebServiceHandlerModuleTest, HandlerServiceThatCannotBeMadeReleasesTheRuntime) {
  RuntimeWorld world;
  const int threadsBefore = ThreadCount();
  // The switch is static and outlasts the module, so it is set back right after the block, before
  // a check can fail.
  WebServiceHandlerModule::FailHandlerServiceForTest(true);
  int result = 0;
  { WebServiceHandlerModule module(nullptr, result); }
  WebServiceHandlerModule::FailHandlerServiceForTest(false);
  // Unlike -1, this result comes after the runtime had started, so the module has a reference to
  // give back.
  EXPECT_EQ(result, 1);
  ExpectNothingLeft(threadsBefore);
}

}  // namespace
}  // namespace tarvel::testing
