/*
 * Drives a StatusManager with handler, service and Tav events and checks the outcome in two
 * places: the server points, read back through points_, and the lines of the "tarvel" logger.
 * Start builds the manager and starts its handler, while tests that look at the time before that
 * build manager_ themselves. The handler's start creates two root points, so a live count of 2
 * means that no service has points left. The numeric handle given at load is what later events use
 * to name their service.
 */
#include "publishing/status_manager.h"

#include <gtest/gtest.h>

#include "execution/engine_bridge/execution_status.h"
#include "publishing/status_fixture.h"

namespace tarvel::status::testing {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;

class StatusManagerTest : public StatusFixture {};

// Walks through the three stages in order: construction creates no points, the handler's start
// creates them without values, and the publishing request writes the values.
TEST_F(StatusManagerTest, RootPointsAppearAtHandlerStartAndPublishOnRequest) {
  StatusChain status;
  manager_ = std::make_unique<StatusManager>(status);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(points_.LivePoints(), 0u);  // nothing before the handler starts
  // A healthy start writes its library's path as a detail, never as an error.
  const std::vector<std::string> loading = LinesWith("Loading [");
  ASSERT_EQ(loading.size(), 1u);
  EXPECT_EQ(loading[0].find("| ERROR |"), std::string::npos) << loading[0];
  EXPECT_TRUE(ErrorLines().empty());
  manager_->EventWebServiceHandlerStart();
  EXPECT_TRUE(manager_->IsHandlerRunning());
  EXPECT_EQ(points_.LivePoints(), 2u);
  uint32_t flagA = 0;
  // Both flags start at values other than the expected ones, so a probe that left them untouched
  // would fail the checks below.
  uint8_t flagB = 9;
  ASSERT_TRUE(points_.Flags(kRoot + L"AdminServer", flagA, flagB));
  EXPECT_EQ(flagA, 1u);
  EXPECT_EQ(flagB, 0u);
  EXPECT_TRUE(points_.Writes().empty());  // values come with publishing
  manager_->SetServerPort("80");
  // The port is set before this request; the run returns 1, and only then do the points carry
  // text.
  EXPECT_EQ(points_.Run(kServerPointStartPublishing), 1u);
  EXPECT_EQ(points_.Text(kRoot + L"AdminServer"), L"80");
  EXPECT_EQ(points_.Text(kRoot + L"TarvelVersion"), L"1.1");
  const std::vector<std::wstring> writes = points_.Writes();
  ASSERT_EQ(writes.size(), 3u);
  // Writes are recorded under lower-cased paths, unlike the mixed-case names used for reading. The
  // order matters too: AdminServer comes before TarvelVersion.
  EXPECT_EQ(writes[1], L"\\\\.\\hj_webservices\\adminserver");
  EXPECT_EQ(writes[2], L"\\\\.\\hj_webservices\\tarvelversion");
  EXPECT_EQ(LinesWith("StartPublishingValues called").size(), 1u);
}

// An empty port does not count as set: "" followed by "8080" publishes 8080, whereas "80" followed
// by "8080" stays at 80. With nothing but an empty port, the point's text is empty.
TEST_F(StatusManagerTest, FirstNonEmptyPortStays) {
  const struct {
    const char* name;
    std::vector<const char*> ports;
    const wchar_t* published;
  } rows[] = {
      {"first of two", {"80", "8080"}, L"80"},
      {"empty first", {"", "8080"}, L"8080"},
      {"none", {""}, L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Start();
    for (const char* port : row.ports) manager_->SetServerPort(port);
    points_.Run(kServerPointStartPublishing);
    EXPECT_EQ(points_.Text(kRoot + L"AdminServer"), row.published);
    // Destroying the manager here lets its points go before the next row builds another. Assigning
    // over it would construct the new manager while the old one still held its points.
    manager_.reset();
  }
}

// Sends the same load event once before the handler starts and once after it stops. The Tav event
// that follows the second load must not cause a write either.
TEST_F(StatusManagerTest, EventsOutsideTheRunningHandlerChangeNothing) {
  StatusChain status;
  manager_ = std::make_unique<StatusManager>(status);
  manager_->EventServiceLoaded(Service(2990, L"Calc", scratch_.Path()));
  EXPECT_EQ(points_.LivePoints(), 0u);
  manager_->EventWebServiceHandlerStart();
  manager_->EventWebServiceHandlerStop();
  EXPECT_FALSE(manager_->IsHandlerRunning());
  manager_->EventServiceLoaded(Service(2990, L"Calc", scratch_.Path()));
  manager_->EventTavInstanceBegin(2990, WString(L"Add"));
  EXPECT_EQ(points_.LivePoints(), 2u);  // the root points stay until destruction
  EXPECT_TRUE(points_.Writes().empty());
}

TEST_F(StatusManagerTest, WithoutTheLibraryTheManagerReportsAndPublishesNothing) {
  const struct {
    const char* name;
    std::string folder;
  } rows[] = {
      {"no library", scratch_.Path("nowhere")},
      {"library without the export", ServerPointNoExportFolder()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Run again for each row, because SetUp has already installed the working folder. It also
    // makes the logger afresh and forgets earlier lines, so the counts of 1 below belong to this
    // row alone.
    UseSharedFolder(row.folder);
    StatusChain status;
    // The overload that takes a status is needed here, since the plain Start() expects code 0.
    Start(status);
    EXPECT_EQ(status.code, kStatusPointException);
    EXPECT_EQ(LinesWith("| tarvel | StatusManager::StatusManager | Loading [" + row.folder +
                        "/hjmorvpce.dll]")
                  .size(),
              1u);
    EXPECT_EQ(
        LinesWith("ERROR | tarvel | StatusManager::StatusManager | "
                  "hj::morvctrlenv::ISarnServerPointFactory::Get()Exception is not explicitly "
                  "handled; library [" +
                  row.folder + "/hjmorvpce.dll]")
            .size(),
        1u);
    // The handler was started, so these calls are not turned away for want of that. They must
    // still be harmless in a manager whose construction failed, and leave no point behind.
    manager_->EventServiceLoaded(Service(2990, L"Calc", scratch_.Path()));
    manager_->EventTavInstanceBegin(2990, WString(L"Add"));
    manager_->SetServerPort("80");
    EXPECT_EQ(points_.LivePoints(), 0u);
    manager_.reset();
  }
}

TEST_F(StatusManagerTest, RefusedRootPointCostsOnlyThatPoint) {
  // Must come before Start(), because the root points are created when the handler starts. Start()
  // still expects status code 0, so a refused point is not a failed construction.
  points_.FailCreate(L"adminserver");
  Start();
  EXPECT_EQ(points_.LivePoints(), 1u);
  EXPECT_EQ(LinesWith("Failed to create server point '\\\\.\\HJ_WebServices\\AdminServer'").size(),
            1u);
  manager_->SetServerPort("80");
  points_.Run(kServerPointStartPublishing);
  // Publishing goes on past the missing AdminServer point and still fills the other root point.
  EXPECT_EQ(points_.Text(kRoot + L"TarvelVersion"), L"1.1");
}

// Handle 7 is never loaded. Pause, resume and reset each log one plain line, and stop must at
// least log no error. The check for no errors sits before the Tav events, because
// EventTavInstanceBegin does log one.
TEST_F(StatusManagerTest, UnknownHandlesTakeTheirOwnLines) {
  Start();
  manager_->EventServicePaused(7);
  manager_->EventServiceResumed(7);
  manager_->EventServiceResetStatistics(7);
  manager_->EventServiceStopped(7);
  EXPECT_EQ(LinesWith("Event pause posted, but service not found. Handle: [7]").size(), 1u);
  EXPECT_EQ(LinesWith("Event resume posted, but service not found. Handle: [7]").size(), 1u);
  EXPECT_EQ(LinesWith("Event reset statistics posted, but service not found. Handle: [7]").size(),
            1u);
  EXPECT_TRUE(ErrorLines().empty());  // pause, resume, reset and stop are no errors
  manager_->EventTavInstanceBegin(7, WString(L"Add"));
  manager_->EventTavInstanceEnd(7, WString(L"Add"), hj::brx::AbsTime(1));
  manager_->EventServiceUnloaded(7);
  EXPECT_EQ(
      LinesWith(
          "ERROR | tarvel | StatusManager::EventTavInstanceBegin | TavInstanceBegin event posted, but "
          "service not found; handle=[7]")
          .size(),
      1u);
  EXPECT_EQ(LinesWith("TavInstanceEnd event posted, but service not found; handle=[7]").size(), 1u);
  EXPECT_EQ(LinesWith("Service unload event posted, but service not found; handle=[7]").size(), 1u);
}

TEST_F(StatusManagerTest, SecondLoadOfAHandleKeepsTheFirstEntry) {
  Start();
  manager_->EventServiceLoaded(Service(2990, L"Calc", scratch_.Path()));
  // Taken after the first load, so equality later means that the second load neither left points
  // behind nor took any from the first entry.
  const uint32_t points = points_.LivePoints();
  // The same handle comes with another name, which lets the State counts below tell which of the
  // two entries survived.
  manager_->EventServiceLoaded(Service(2990, L"Other", scratch_.Path()));
  EXPECT_EQ(LinesWith("Illegal service reload; name=[Other] handle=[2990]").size(), 1u);
  EXPECT_EQ(points_.LivePoints(), points);  // the second entry's points are gone again
  EXPECT_EQ(points_.Count(kRoot + L"Calc\\State"), 1u);
  EXPECT_EQ(points_.Count(kRoot + L"Other\\State"), 0u);
}

// Removes one service by a stop event and the other by an unload event. Both ways must drop the
// entry's points, which brings the count back to the two root points.
TEST_F(StatusManagerTest, StopAndUnloadRemoveTheEntry) {
  Start();
  manager_->EventServiceLoaded(Service(2990, L"Calc", scratch_.Path()));
  manager_->EventServiceLoaded(Service(2991, L"Echo", scratch_.Path()));
  manager_->EventServiceStopped(2990);
  EXPECT_EQ(points_.Count(kRoot + L"Calc\\State"), 0u);
  manager_->EventServiceUnloaded(2991);
  EXPECT_EQ(LinesWith("Service Echo unloaded.").size(), 1u);
  EXPECT_EQ(points_.LivePoints(), 2u);
}

TEST_F(StatusManagerTest, EntriesLeftAtDestructionReleaseTheirPoints) {
  Start();
  manager_->EventServiceLoaded(Service(2990, L"Calc", scratch_.Path()));
  manager_->EventWebServiceHandlerStop();
  // Done here rather than left to TearDown, so that the destructor's release of both the service's
  // points and the factory can be checked within the test.
  manager_.reset();  // no unload event came
  EXPECT_EQ(points_.LivePoints(), 0u);
  EXPECT_EQ(points_.FactoryReferences(), 0u);
}

TEST_F(StatusManagerTest, ReportsTavCallsThroughTheExecutionHooks) {
  Start();
  manager_->EventServiceLoaded(Service(2990, L"Calc", scratch_.Path()));
  // The hooks need a call counter as well as the manager. This one does nothing, so the results
  // below come from the manager alone.
  struct : ActiveCallCounter {
    void IncrementActiveThreadCnt(uint32_t, hj::brx::StatusChain&) override {}
    void DecrementActiveThreadCnt(uint32_t, hj::brx::StatusChain&) override {}
  } uncounted;
  const TavCallHooks hooks(uncounted, *manager_);
  hooks.Begin(2990, WString(L"Add"));
  EXPECT_TRUE(Flag(kRoot + L"Calc\\Tavs\\Add\\IsExecuting"));
  hooks.End(2990, WString(L"Add"), hj::brx::AbsTime(2));
  EXPECT_FALSE(Flag(kRoot + L"Calc\\Tavs\\Add\\IsExecuting"));
  // The duration passed to End is 2 seconds and the point is in milliseconds, hence 2000.
  EXPECT_EQ(Number(kRoot + L"Calc\\Tavs\\Add\\_TimeStats\\LastInvokeDurationMsec"), 2000.0);
  EXPECT_EQ(LinesWith("Tav Add exec begun.").size(), 1u);
  EXPECT_EQ(LinesWith("Tav Add exec complete.").size(), 1u);
}

}  // namespace
}  // namespace tarvel::status::testing
