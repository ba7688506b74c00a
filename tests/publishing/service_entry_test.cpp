/*
 * Feeds the status manager hand-made service and Tav events, without an engine or a service
 * registry, and checks the points and log lines that result. A snapshot of the Calc service is
 * loaded under handle 2990, and every later event finds the entry through that handle, so the load
 * must come first. Begin, end, pause, resume and reset events then change the entry's values,
 * which the probe reads back from the point library. A point holds a value only after an event or
 * the start callback has written it, so some tests run that callback before reading.
 */
#include "publishing/service_entry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "publishing/status_fixture.h"
#include "support/wide_paths.h"

namespace tarvel::status::testing {
namespace {

using hj::brx::AbsTime;
using hj::brx::WString;

const std::wstring kCalc = kRoot + L"Calc\\";
const std::wstring kAdd = kCalc + L"Tavs\\Add\\";
const std::wstring kAddStats = kAdd + L"_TimeStats\\";
const std::wstring kTicker = kCalc + L"Tavs\\Ticker\\";

// AbsTime is built from seconds, so 5 becomes 0.005. Negative counts pass through, which the
// duration tests rely on.
AbsTime Milliseconds(int64_t count) {
  return AbsTime::FromDouble(static_cast<double>(count) / 1000.0);
}

class ServiceEntryTest : public StatusFixture {
 protected:
  // The Calc service loaded with the marker file in its directory.
  void LoadCalc(bool publishStatistics = true) {
    // Written before the load, because the entry's InstallTime depends on this file; without it
    // the point reads as unknown.
    scratch_.WriteFile("service_installed.txt", "");
    ServiceSnapshot service = Service(2990, L"Calc", scratch_.Path());
    service.publishStatistics = publishStatistics;
    Start().EventServiceLoaded(service);
  }
  // A complete call: the begin and its end reach the manager on the calling thread, so without
  // other threads at work the points are up to date on return.
  void Call(const wchar_t* tav, int64_t milliseconds) {
    manager_->EventTavInstanceBegin(2990, WString(tav));
    manager_->EventTavInstanceEnd(2990, WString(tav), Milliseconds(milliseconds));
  }
  // The order is last, minimum, maximum, and the expected lists in the tests follow it.
  std::vector<double> Durations() const {
    return {Number(kAddStats + L"LastInvokeDurationMsec"),
            Number(kAddStats + L"MinInvokeDurationMsec"),
            Number(kAddStats + L"MaxInvokeDurationMsec")};
  }
};

TEST_F(ServiceEntryTest, EveryPointWithItsValueInWriteOrder) {
  LoadCalc();
  // Two root points, eight of the service, seven of Add and three of Ticker.
  EXPECT_EQ(points_.LivePoints(), 2u + 8u + 7u + 3u);
  EXPECT_EQ(points_.FolderAttribute(kCalc, L"SMType"), L"TT_WebService");
  EXPECT_EQ(points_.FolderAttribute(kAdd, L"SMType"), L"TT_WebServiceTav");
  EXPECT_EQ(points_.FolderAttribute(kTicker, L"SMType"), L"TT_WebServiceTav");
  EXPECT_EQ(points_.FolderAttribute(kAddStats, L"SMType"), L"<not set>");
  EXPECT_TRUE(points_.Writes().empty());  // nothing is written at construction
  points_.Run(kServerPointStartPublishing);

  const std::vector<std::wstring> order = {L"directory",      L"state",           L"type",
                                           L"korlan version", L"loadtime",        L"loadcount",
                                           L"installtime",    L"totalinvokecount"};
  std::vector<std::wstring> serviceWrites, addWrites, tickerWrites;
  for (const std::wstring& name : points_.Writes()) {
    const std::wstring leaf = name.substr(name.rfind(L'\\') + 1);
    if (name.find(L"\\tavs\\add\\") != std::wstring::npos)
      addWrites.push_back(leaf);
    else if (name.find(L"\\tavs\\ticker\\") != std::wstring::npos)
      tickerWrites.push_back(leaf);
    else if (name.find(L"\\calc\\") != std::wstring::npos)
      serviceWrites.push_back(leaf);
  }
  EXPECT_EQ(serviceWrites, order);
  EXPECT_EQ(addWrites,
            (std::vector<std::wstring>{L"type", L"isexecuting", L"invokecount", L"iscached",
                                       L"lastinvokedurationmsec", L"mininvokedurationmsec",
                                       L"maxinvokedurationmsec"}));
  EXPECT_EQ(tickerWrites, (std::vector<std::wstring>{L"type", L"isexecuting", L"invokecount"}));

  EXPECT_EQ(points_.Text(kCalc + L"State"), L"Loaded");
  EXPECT_EQ(points_.Text(kCalc + L"Directory"), std::wstring(WidePath(scratch_).c_str()));
  EXPECT_EQ(points_.Text(kCalc + L"Type"), L"Zorv_REST");
  EXPECT_EQ(points_.Text(kCalc + L"Korlan Version"), L"9.0");
  EXPECT_FALSE(points_.Text(kCalc + L"LoadTime").empty());
  EXPECT_NE(points_.Text(kCalc + L"InstallTime"), L"<unknown installation time>");
  EXPECT_EQ(Number(kCalc + L"LoadCount"), 1.0);
  EXPECT_EQ(Number(kCalc + L"TotalInvokeCount"), 0.0);
  EXPECT_EQ(points_.Text(kAdd + L"Type"), L"Web Method");
  EXPECT_EQ(points_.Text(kTicker + L"Type"), L"Auxiliary");
  EXPECT_TRUE(Flag(kAdd + L"IsCached"));
  EXPECT_FALSE(Flag(kAdd + L"IsExecuting"));
  // An auxiliary Tav has neither a cache flag nor durations, which is why Ticker has three points
  // where Add has seven.
  EXPECT_EQ(points_.Count(kTicker + L"IsCached"), 0u);
  EXPECT_EQ(points_.Count(kTicker + L"_TimeStats\\LastInvokeDurationMsec"), 0u);
}

TEST_F(ServiceEntryTest, StateFollowsPauseAndResume) {
  LoadCalc();
  manager_->EventServiceResumed(2990);
  EXPECT_EQ(points_.Text(kCalc + L"State"), L"Active");
  EXPECT_EQ(points_.Writes().size(), 1u);  // only State is written
  manager_->EventServicePaused(2990);
  EXPECT_EQ(points_.Text(kCalc + L"State"), L"Paused");
  EXPECT_EQ(LinesWith("Service Calc paused.").size(), 1u);
}

TEST_F(ServiceEntryTest, CallBeginWritesTavThenServiceValues) {
  LoadCalc();
  manager_->EventTavInstanceBegin(2990, WString(L"add"));  // names ignore case
  const std::vector<std::wstring> writes = points_.Writes();
  // Add's IsExecuting and InvokeCount, followed by the service's eight points.
  ASSERT_EQ(writes.size(), 10u);
  EXPECT_EQ(writes[0], L"\\\\.\\hj_webservices\\calc\\tavs\\add\\isexecuting");
  EXPECT_EQ(writes[1], L"\\\\.\\hj_webservices\\calc\\tavs\\add\\invokecount");
  EXPECT_EQ(writes[2], L"\\\\.\\hj_webservices\\calc\\directory");
  EXPECT_EQ(Number(kAdd + L"InvokeCount"), 1.0);
  EXPECT_EQ(Number(kCalc + L"TotalInvokeCount"), 1.0);
  // Empties the list of writes, so the next check counts the end event alone. An end writes no
  // service points.
  points_.Reset();
  manager_->EventTavInstanceEnd(2990, WString(L"Add"), Milliseconds(5));
  EXPECT_EQ(points_.Writes().size(), 4u);  // IsExecuting and the three durations
  Call(L"Ticker", 7);
  EXPECT_EQ(Number(kTicker + L"InvokeCount"), 1.0);
  EXPECT_EQ(Number(kCalc + L"TotalInvokeCount"), 2.0);
  EXPECT_FALSE(Flag(kTicker + L"IsExecuting"));
}

TEST_F(ServiceEntryTest, DurationRules) {
  LoadCalc();
  // The rows build on each other, as nothing is reset between them, so their order matters. After
  // 20, 50 and 10 the state is {10, 10, 50}. Then 5000000000 is cut to 4294967295, the largest
  // 32-bit count, and becomes last and maximum; -30 becomes 0, so it is the new last and minimum
  // while the maximum stays.
  const struct {
    const char* name;
    int64_t milliseconds;
    std::vector<double> durations;  // last, min, max
  } rows[] = {
      {"first call seeds all three", 20, {20, 20, 20}},
      {"longer call raises the maximum", 50, {50, 20, 50}},
      {"shorter call lowers the minimum", 10, {10, 10, 50}},
      {"past 32 bits is the largest count", 5000000000ll, {4294967295.0, 10, 4294967295.0}},
      {"negative is 0", -30, {0, 0, 4294967295.0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Call(L"Add", row.milliseconds);
    EXPECT_EQ(Durations(), row.durations);
  }
}

TEST_F(ServiceEntryTest, OverlappingCalls) {
  LoadCalc();
  const WString add(L"Add");
  const struct {
    const char* name;
    const char* steps;  // b: a call begins, e<n>: a call ends after n ms, r: reset
    bool executing;
    std::vector<double> durations;
  } rows[] = {
      {"one of two ended", "b b e30", true, {30, 30, 30}},
      {"both ended", "b b e30 e10", false, {10, 10, 30}},
      {"reset during a call", "b r e40", false, {40, 40, 40}},
      {"end without a begin", "e5", false, {5, 5, 5}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Gives each row fresh durations, so the first end in a row sets all three, as with "b b e30
    // e10": 30 seeds them, then 10 becomes last and minimum, leaving {10, 10, 30}.
    manager_->EventServiceResetStatistics(2990);
    // Visits every character; blanks and digits match no letter and are passed over. For e30, atoi
    // starts after the letter and stops at the blank, giving 30.
    for (const char* step = row.steps; *step != 0; ++step) {
      if (*step == 'b') manager_->EventTavInstanceBegin(2990, add);
      if (*step == 'r') manager_->EventServiceResetStatistics(2990);
      if (*step == 'e') manager_->EventTavInstanceEnd(2990, add, Milliseconds(std::atoi(step + 1)));
    }
    // With "b b e30" one call is still open, so the flag stays true. An end without a begin leaves
    // it false and still records its duration.
    EXPECT_EQ(Flag(kAdd + L"IsExecuting"), row.executing);
    EXPECT_EQ(Durations(), row.durations);
    while (Flag(kAdd + L"IsExecuting")) manager_->EventTavInstanceEnd(2990, add, Milliseconds(0));
  }
}

// Calls on many threads count on their own processors: every one counts, and
// the points hold the final values once the calls are done.
TEST_F(ServiceEntryTest, CallsOnManyThreadsAllCount) {
  LoadCalc();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] {
      // As 300 is a multiple of 50, t drops out and the duration is 1 + i % 50. Even i go to Add
      // with 1, 3, up to 49, odd i to Ticker with 2, 4, up to 50.
      for (int i = 0; i < 300; ++i) Call(i % 2 == 0 ? L"Add" : L"Ticker", 1 + (t * 300 + i) % 50);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Joining only proves that the events have returned. Values marked while another thread was
  // publishing are left to the writer thread, so its work must be finished before the points are
  // read.
  manager_->WaitForWritesForTest();
  // Each of the 8 threads makes 300 calls, half to each Tav: 1200 for Add, 1200 for Ticker and
  // 2400 for the service.
  EXPECT_EQ(Number(kAdd + L"InvokeCount"), 8 * 150.0);
  EXPECT_EQ(Number(kTicker + L"InvokeCount"), 8 * 150.0);
  EXPECT_EQ(Number(kCalc + L"TotalInvokeCount"), 8 * 300.0);
  EXPECT_FALSE(Flag(kAdd + L"IsExecuting"));
  EXPECT_FALSE(Flag(kTicker + L"IsExecuting"));
  const std::vector<double> durations = Durations();
  EXPECT_EQ(durations[1], 1.0);
  EXPECT_EQ(durations[2], 49.0);  // Add's calls are the even ones: odd durations up to 49
  // Which thread ends last is up to the scheduler, so the last duration can only be checked
  // against its range.
  EXPECT_GE(durations[0], 1.0);
  EXPECT_LE(durations[0], 49.0);
}

TEST_F(ServiceEntryTest, ResetZeroesCountsAndPublishesEverything) {
  LoadCalc();
  Call(L"Add", 20);
  Call(L"Ticker", 1);
  points_.Reset();
  manager_->EventServiceResetStatistics(2990);
  // Seven points of Add, three of Ticker and eight of the service; the root points are not
  // written.
  EXPECT_EQ(points_.Writes().size(), 7u + 3u + 8u);
  EXPECT_EQ(Number(kAdd + L"InvokeCount"), 0.0);
  EXPECT_EQ(Number(kTicker + L"InvokeCount"), 0.0);
  EXPECT_EQ(Durations(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(Number(kCalc + L"TotalInvokeCount"), 0.0);
  // The reset clears call statistics only; the number of loads is kept.
  EXPECT_EQ(Number(kCalc + L"LoadCount"), 1.0);
}

TEST_F(ServiceEntryTest, UnknownTavLeavesTheCountsAlone) {
  LoadCalc();
  manager_->EventTavInstanceBegin(2990, WString(L"Nope"));
  EXPECT_EQ(
      LinesWith(
          "ERROR | tarvel | ServiceEntry::EventTavInstanceBegin | Svc:Tav (Calc:Nope) Tav not found; "
          "handle=[2990]")
          .size(),
      1u);
  EXPECT_TRUE(points_.Writes().empty());
  // The rejected begin wrote nothing, so the total has no value to read until this callback
  // publishes it.
  points_.Run(kServerPointStartPublishing);
  EXPECT_EQ(Number(kCalc + L"TotalInvokeCount"), 0.0);
}

TEST_F(ServiceEntryTest, WithoutStatisticsTheEntryIsInert) {
  LoadCalc(false);
  // Only the root points exist: the entry is kept under its handle but creates no points of its
  // own.
  EXPECT_EQ(points_.LivePoints(), 2u);
  Call(L"Add", 5);
  manager_->EventServicePaused(2990);
  manager_->EventServiceResetStatistics(2990);
  EXPECT_TRUE(points_.Writes().empty());
  EXPECT_TRUE(ErrorLines().empty());
  EXPECT_EQ(LinesWith("Tav Add exec begun.").size(), 1u);  // the entry is still found
  EXPECT_EQ(LinesWith("Event pause posted").size(), 0u);
}

TEST_F(ServiceEntryTest, MissingMarkerGivesUnknownInstallTime) {
  // The directory does not exist, so no marker can be found; the load goes through all the same.
  Start().EventServiceLoaded(Service(2990, L"Calc", scratch_.Path("no-such-dir")));
  points_.Run(kServerPointStartPublishing);
  EXPECT_EQ(points_.Text(kCalc + L"InstallTime"), L"<unknown installation time>");
}

TEST_F(ServiceEntryTest, TavNamesDifferingInCaseKeepTheFirst) {
  ServiceSnapshot service = Service(2990, L"Calc", scratch_.Path());
  // Differs from the snapshot's Add only in case but has another kind, so the Type read below
  // tells which of the two was kept.
  service.tavs.push_back({WString(L"ADD"), belmix::MethodKind::Auxiliary, false});
  Start().EventServiceLoaded(service);
  EXPECT_EQ(points_.Count(kAdd + L"Type"), 1u);
  points_.Run(kServerPointStartPublishing);
  EXPECT_EQ(points_.Text(kAdd + L"Type"), L"Web Method");
}

TEST_F(ServiceEntryTest, AnyRefusedPointCostsTheWholeEntry) {
  const struct {
    const char* name;
    const wchar_t* refuse;  // a point the library refuses, or null
    std::wstring serviceName;
    const wchar_t* tavName;  // an extra Tav, or null
  } rows[] = {
      {"refused Tav point", L"maxinvokedurationmsec", L"Calc", nullptr},
      {"refused service point", L"\\installtime", L"Calc", nullptr},
      {"service name the parser refuses", nullptr, L"Bad.'Name", nullptr},
      {"service name ending in a dot", nullptr, L"Calc.", nullptr},
      {"Tav name the parser refuses", nullptr, L"Calc", L"Two..Dots"},
  };
  // Creating an entry is all or nothing: one refused point or name, even that of an extra Tav,
  // removes the points already made for it and keeps the entry from being found by its handle.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    points_.FailCreate(row.refuse);
    ServiceSnapshot service = Service(2990, row.serviceName, scratch_.Path());
    if (row.tavName != nullptr)
      service.tavs.push_back({WString(row.tavName), belmix::MethodKind::WebMethod, false});
    Start().EventServiceLoaded(service);
    EXPECT_EQ(points_.LivePoints(), 2u);  // only the root points
    manager_->EventTavInstanceBegin(2990, WString(L"Add"));
    EXPECT_EQ(
        LinesWith("TavInstanceBegin event posted, but service not found; handle=[2990]").size(),
        1u);
    // The manager goes before the refusal is lifted, so the next row starts with a new one. The
    // log lines are dropped too, as each row expects exactly one "not found" line.
    manager_.reset();
    points_.FailCreate(nullptr);
    ForgetLines();
  }
}

}  // namespace
}  // namespace tarvel::status::testing
