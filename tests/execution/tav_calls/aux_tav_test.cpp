// Auxiliary Tavs on their own threads, through the application server and
// directly, with the stand-in engine.
#include <gtest/gtest.h>

#include <string>

#include "execution/tav_calls/aux_tav_instance.h"
#include "execution/tav_calls/aux_tav_thread.h"
#include "execution/engine_bridge/execution_status.h"
#include "execution/tav_calls/request_values.h"
#include "support/tav_builder.h"
#include "execution/tav_calls/tav_environment.h"
#include "execution/tav_calls/tav_world.h"
#include "hj/brx/osdep/scoped_lock.h"

namespace tarvel::testing {
namespace {

using belmix::KRDataType;
using belmix::MethodKind;
using hj::brx::StatusChain;
using hj::support::Describe;
using hj::support::Scalar;

// A Tav that counts until its stop input (named and typed as asked) is set.
belmix::TavInfo* RegisterTicker(TavWorld& world, const char* stopName, const char* stopType,
                                KRDataType stopKind) {
  // Widens the name byte by byte, which is right for the plain ASCII names passed here. The string
  // has a name of its own because Describe gets a pointer into it.
  const std::wstring wideName(stopName, stopName + std::string(stopName).size());
  const std::string path =
      world.WriteTav("ticker.tav", std::string("Terminal 0 = in ") + stopName + " : " + stopType +
                                       "\nTerminal 1 = out count : I32\nStep loop_until_stop " +
                                       stopName + " 2 count\n");
  StatusChain status;
  // The description repeats what the text declares: the stop input at terminal 0 with stopKind
  // matching stopType, and count at terminal 1. A caller has to pass a matching pair, such as
  // "DBL" with KRDataType::DBL.
  belmix::TavInfo* ticker = world.Register(
      Describe(L"Ticker", path, MethodKind::Auxiliary, TavWorld::Checksum(path), false,
               {{wideName.c_str(), 0, false, Scalar(stopKind)},
                {L"count", 1, true, Scalar(KRDataType::I32)}}),
      status);
  // Not fatal to the caller: after a failed registration the test goes on with the pointer it got.
  EXPECT_EQ(status.code, 0);
  return ticker;
}

// The rows vary both the spelling and the type of the stop input, so finding it must not depend on
// upper or lower case, and setting it must work for a Bool, a DBL and an I32.
TEST(AuxTav, StartsLoopsAndEndsOnStopAgainAndAgain) {
  const struct {
    const char* name;
    const char* stopName;
    const char* stopType;
    KRDataType stopKind;
  } rows[] = {
      {"Bool Stop", "Stop", "Bool", KRDataType::Bool},
      {"upper-case DBL STOP", "STOP", "DBL", KRDataType::DBL},
      {"lower-case I32 stop", "stop", "I32", KRDataType::I32},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TavWorld world;
    belmix::TavInfo* ticker = RegisterTicker(world, row.stopName, row.stopType, row.stopKind);
    // The hooks start from zero with each world, but the engine's counters are compared by
    // difference, so runs counted earlier do no harm.
    const KREngineStatsForTest before = world.Stats();
    // The round is also the number of ends to wait for: the hooks add up ends over both rounds, so
    // round 2 must wait for 2, as 1 is already reached.
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      StatusChain status;
      world.Server().RunAUXTav(TavWorld::kService, ticker, status);
      ASSERT_EQ(status.code, 0);
      // A second round runs again only when the stop of the first was undone.
      ASSERT_TRUE(world.WaitRunning(1));
      EXPECT_EQ(world.Hooks().Active(), 1);
      world.Server().StopAUXTav(TavWorld::kService, ticker, status);
      ASSERT_TRUE(world.Hooks().WaitEnds(round));
      // Read without a further wait, so the call must leave the active count before its end event
      // is reported.
      EXPECT_EQ(world.Hooks().Active(), 0);
    }
    const KREngineStatsForTest after = world.Stats();
    EXPECT_EQ(after.runsStarted - before.runsStarted, 2);
    // Both runs must have ended through their stop input; an abort would end them too and pass the
    // checks above.
    EXPECT_EQ(after.runsAborted - before.runsAborted, 0);
    EXPECT_EQ(world.Hooks().Events(), (std::vector<std::string>{"begin Ticker", "end Ticker",
                                                                "begin Ticker", "end Ticker"}));
  }
}

// The description has no terminals, so there is no input to set, and wait_abort does not finish by
// itself. A stop must therefore fall back to an abort, or WaitEnds times out.
TEST(AuxTav, WithoutStopInputStopAborts) {
  TavWorld world;
  const std::string path = world.WriteTav("loop.tav", "Step wait_abort\n");
  StatusChain status;
  belmix::TavInfo* loop = world.Register(
      Describe(L"Loop", path, MethodKind::Auxiliary, TavWorld::Checksum(path), false, {}), status);
  const int64_t abortedBefore = world.Stats().runsAborted;
  world.Server().RunAUXTav(TavWorld::kService, loop, status);
  ASSERT_TRUE(world.WaitRunning(1));
  world.Server().StopAUXTav(TavWorld::kService, loop, status);
  ASSERT_TRUE(world.Hooks().WaitEnds(1));
  EXPECT_EQ(world.Stats().runsAborted - abortedBefore, 1);
  // One status goes through registration, start and stop, so this covers all three.
  EXPECT_EQ(status.code, 0);
}

TEST(AuxTav, HardStopAbortsAndEndsTheThread) {
  TavWorld world;
  belmix::TavInfo* ticker = RegisterTicker(world, "Stop", "Bool", KRDataType::Bool);
  const int64_t abortedBefore = world.Stats().runsAborted;
  StatusChain status;
  world.Server().RunAUXTav(TavWorld::kService, ticker, status);
  ASSERT_TRUE(world.WaitRunning(1));
  world.Server().HammerStop(TavWorld::kService, status);  // returns once the thread ended
  // No WaitEnds is needed before these checks: the run, its count and its thread must be done when
  // HammerStop returns.
  EXPECT_EQ(world.Stats().runsAborted - abortedBefore, 1);
  EXPECT_EQ(world.Stats().runsInProgress, 0);
  EXPECT_EQ(world.Hooks().Active(), 0);
  // The references are counted only after the service has gone.
  world.UnregisterService();  // joins the ended thread
  EXPECT_EQ(world.Stats().liveTavRefs, 0);
}

TEST(AuxTav, RunsAgainAfterAHardStop) {
  TavWorld world;
  belmix::TavInfo* ticker = RegisterTicker(world, "Stop", "Bool", KRDataType::Bool);
  StatusChain status;
  world.Server().RunAUXTav(TavWorld::kService, ticker, status);
  ASSERT_TRUE(world.WaitRunning(1));
  world.Server().HammerStop(TavWorld::kService, status);
  // Without this, the WaitRunning below could be satisfied by the old run and prove nothing about
  // a new one.
  ASSERT_EQ(world.Stats().runsInProgress, 0);
  world.Server().RunAUXTav(TavWorld::kService, ticker, status);
  EXPECT_EQ(status.code, 0);
  ASSERT_TRUE(world.WaitRunning(1));  // a new thread, not a signal to the ended one
  world.Server().StopAUXTav(TavWorld::kService, ticker, status);
  // The aborted run reported the first end, the stopped one reports the second.
  EXPECT_TRUE(world.Hooks().WaitEnds(2));
}

// The Tav declares Stop but has no step that reads it. The stop request finds an input to set and
// so has no cause to abort, which leaves the run to the hard stop.
TEST(AuxTav, HardStopEndsATavThatIgnoresItsStopInput) {
  TavWorld world;
  const std::string path =
      world.WriteTav("stubborn.tav", "Terminal 0 = in Stop : Bool\nStep wait_abort\n");
  StatusChain status;
  belmix::TavInfo* stubborn =
      world.Register(Describe(L"Stubborn", path, MethodKind::Auxiliary, TavWorld::Checksum(path),
                              false, {{L"Stop", 0, false, Scalar(KRDataType::Bool)}}),
                     status);
  world.Server().RunAUXTav(TavWorld::kService, stubborn, status);
  ASSERT_TRUE(world.WaitRunning(1));
  world.Server().StopAUXTav(TavWorld::kService, stubborn, status);  // ignored by the Tav
  world.Server().HammerStop(TavWorld::kService, status);
  EXPECT_EQ(world.Stats().runsInProgress, 0);
  EXPECT_EQ(world.Hooks().Active(), 0);
}

// Nobody stops the run first. As the checks follow at once, UnregisterService must itself abort
// the run and wait for its thread.
TEST(AuxTav, DestroyingTheServiceWhileItRunsAbortsAndJoins) {
  TavWorld world;
  belmix::TavInfo* ticker = RegisterTicker(world, "Stop", "Bool", KRDataType::Bool);
  StatusChain status;
  world.Server().RunAUXTav(TavWorld::kService, ticker, status);
  ASSERT_TRUE(world.WaitRunning(1));
  world.UnregisterService();
  EXPECT_EQ(world.Stats().runsInProgress, 0);
  EXPECT_EQ(world.Stats().liveTavRefs, 0);
  EXPECT_EQ(world.Hooks().Active(), 0);
}

// Drives one instance directly instead of through the server, so that tests can reach its thread,
// hold its state lock and choose when it is destroyed.
class AuxTavInstanceTest : public ::testing::Test {
 protected:
  AuxTavInstanceTest() {
    ticker_ = RegisterTicker(world_, "Stop", "Bool", KRDataType::Bool);
    StatusChain status;
    instance_ = std::make_unique<AUXTavInstance>(
        TavWorld::kService, world_.Server().GetAppRef(TavWorld::kService, status), ticker_,
        environment_, status);
    // EXPECT, because the fatal ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(status.code, 0);
  }

  TavWorld world_;
  belmix::TavInfo* ticker_;
  // The initializer uses world_, so world_ has to stay declared before it.
  TavEnvironment environment_{world_.Hooks().Hooks(), TavPassword()};
  // Declared last to be destroyed first, while the world and environment it was built from still
  // exist.
  std::unique_ptr<AUXTavInstance> instance_;
};

TEST_F(AuxTavInstanceTest, StopOrAbortCancelsARunNotYetBegun) {
  const int64_t startedBefore = world_.Stats().runsStarted;
  AUXTavThread& thread = *instance_->ThreadForTest();
  {
    // Holding the state lock keeps the thread from taking the request.
    hj::brx::osdep::ScopedLock lock(thread.StateLock());
    // Both ways to cancel run with the lock held. If either waited here for the thread to take the
    // request, the test would hang, since the thread needs this lock to do so.
    const struct {
      const char* name;
      void (AUXTavInstance::*cancel)(StatusChain&);
    } rows[] = {{"stop", &AUXTavInstance::StopTav}, {"abort", &AUXTavInstance::AbortTav}};
    // The second row relies on the first having brought the state back to kIdle.
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      StatusChain status;
      instance_->StartTav(status);
      EXPECT_EQ(thread.GetState(), AUXTavThread::kRunRequested);
      (instance_.get()->*row.cancel)(status);
      EXPECT_EQ(thread.GetState(), AUXTavThread::kIdle);
    }
  }
  instance_.reset();  // would wait for ever for a run that nobody stops
  // Compared after the instance is gone, so no late run can still raise the count.
  EXPECT_EQ(world_.Stats().runsStarted, startedBefore);
}

TEST_F(AuxTavInstanceTest, StartWhileRunningIsLostButStartAfterStopRunsAgain) {
  AUXTavThread& thread = *instance_->ThreadForTest();
  StatusChain status;
  instance_->StartTav(status);
  ASSERT_TRUE(world_.WaitRunning(1));
  // This start must leave no trace: the state below is still kRunning, not kRunRequested.
  instance_->StartTav(status);
  {
    hj::brx::osdep::ScopedLock lock(thread.StateLock());
    EXPECT_EQ(thread.GetState(), AUXTavThread::kRunning);
    // A pause and a resume in quick succession, before the run has ended.
    instance_->StopTav(status);
    instance_->StartTav(status);
    // The new request replaces the stop as the state, yet the current run must still end, as the
    // wait for its end shows.
    EXPECT_EQ(thread.GetState(), AUXTavThread::kRunRequested);
  }
  ASSERT_TRUE(world_.Hooks().WaitEnds(1));
  // Waits for the first end before looking for a running Tav; in the other order the old run could
  // pass for the new one.
  ASSERT_TRUE(world_.WaitRunning(1));
  instance_->StopTav(status);
  ASSERT_TRUE(world_.Hooks().WaitEnds(2));
  EXPECT_EQ(status.code, 0);
}

TEST_F(AuxTavInstanceTest, StopAfterAQuickRestartStaysStopped) {
  AUXTavThread& thread = *instance_->ThreadForTest();
  const int64_t startedBefore = world_.Stats().runsStarted;
  StatusChain status;
  instance_->StartTav(status);
  ASSERT_TRUE(world_.WaitRunning(1));
  {
    hj::brx::osdep::ScopedLock lock(thread.StateLock());
    instance_->StopTav(status);
    instance_->StartTav(status);
    instance_->StopTav(status);  // the restart is cancelled, the stop stands
    // Cancelling goes back to kStopRequested and not to kIdle, because the first run is still
    // under way and has yet to end.
    EXPECT_EQ(thread.GetState(), AUXTavThread::kStopRequested);
  }
  ASSERT_TRUE(world_.Hooks().WaitEnds(1));
  instance_.reset();
  // Destroying the instance first rules out a restart that comes late; the difference of 1 is the
  // first run alone.
  EXPECT_EQ(world_.Stats().runsStarted - startedBefore, 1);
}

TEST_F(AuxTavInstanceTest, IdleStopAndAbortDoNothing) {
  StatusChain status;
  instance_->StopTav(status);
  instance_->AbortTav(status);  // returns at once: nothing runs
  EXPECT_EQ(instance_->ThreadForTest()->GetState(), AUXTavThread::kIdle);
  // A false answer means the thread is still alive: aborting an idle instance must not end it,
  // unlike aborting a run.
  EXPECT_FALSE(instance_->ThreadForTest()->WaitStopped(0));
}

TEST_F(AuxTavInstanceTest, AbortEndsTheRunAndTheThread) {
  StatusChain status;
  instance_->StartTav(status);
  ASSERT_TRUE(world_.WaitRunning(1));
  instance_->AbortTav(status);
  // A timeout of 0 leaves no time to wait, so AbortTav must return only after the thread has
  // stopped.
  EXPECT_TRUE(instance_->ThreadForTest()->WaitStopped(0));
  EXPECT_EQ(world_.Hooks().Active(), 0);
  instance_.reset();
  EXPECT_EQ(world_.Stats().runsInProgress, 0);
}

}  // namespace
}  // namespace tarvel::testing
