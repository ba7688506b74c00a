/*
 * Checks that constructing RunTolbry starts the service only when its named mutex is not held, and
 * then waits until the service is up. StartRecorder replaces the real start with a hook that notes
 * the name and can take the mutex later; one test leaves the hook out and starts a real companion
 * process. The SarnManager tests compare the count of socket library starts before and after,
 * since each start must be undone.
 */
#include "publishing/run_service.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hj/brx/exception.h"
#include "networking/rivave.h"
#include "osservices/os_services.h"
#include "publishing/sarn_manager.h"
#include "publishing/service_world.h"
#include "support/files.h"

namespace {

using publishing::testing::ServiceWorld;

// Records the service control manager's calls; optionally takes the
// service's mutex on a thread of its own once asked, as a service that needs
// a moment to come up.
struct StartRecorder {
  std::mutex lock;
  std::vector<std::string> names;
  std::string mutexToTake;
  int mutex = -1;
  std::thread starter;

  static void Hook(const char* name, void* context) {
    auto* self = static_cast<StartRecorder*>(context);
    std::lock_guard<std::mutex> guard(self->lock);
    self->names.push_back(name);
    // With no mutex name set the hook only records, and nothing comes up on its account.
    if (self->mutexToTake.empty()) return;
    self->starter = std::thread([self] {
      // With checks 100 ms apart, about the first three find no mutex, so the starter has to keep
      // waiting instead of looking once.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      self->mutex = HjCreateNamedMutex(self->mutexToTake.c_str());
    });
  }

  StartRecorder() { HjSetStartServiceHookForTest(&Hook, this); }
  ~StartRecorder() {
    // The hook goes first so that no new thread can start, then the join makes sure mutex has its
    // final value before it is closed.
    HjSetStartServiceHookForTest(nullptr, nullptr);
    if (starter.joinable()) starter.join();
    HjCloseNamedMutex(mutex);
  }
};

TEST(RunService, ARunningServiceIsNotStarted) {
  ServiceWorld world;
  StartRecorder recorder;
  world.HoldServiceMutex();
  EXPECT_TRUE(ukm::IsServiceRunning(hj::brx::WString(world.ServiceName().c_str())));
  ukm::RunTolbry starter;
  EXPECT_TRUE(recorder.names.empty());
}

TEST(RunService, AServiceThatComesUpLaterIsAwaitedAndStartedByItsBareName) {
  ServiceWorld world;
  StartRecorder recorder;
  recorder.mutexToTake = world.MutexName();
  EXPECT_FALSE(ukm::IsServiceRunning(hj::brx::WString(world.ServiceName().c_str())));
  ukm::RunTolbry starter;
  ASSERT_EQ(recorder.names.size(), 1u);
  EXPECT_EQ(recorder.names[0], world.ServiceName());
  EXPECT_TRUE(ukm::IsServiceRunning(hj::brx::WString(world.ServiceName().c_str())));
}

std::string FirstLine(const std::string& path) {
  const std::string text = hj::support::ReadFile(path);
  return text.substr(0, text.find('\n'));
}

TEST(RunService, TheServiceControlManagerStartsTheRegisteredCompanionProgram) {
  ServiceWorld world;
  const std::string pidFile = world.Scratch().Path("companion.pid");
  world.RegisterCompanion(world.ServiceName(), pidFile);
  ukm::RunTolbry starter;
  ASSERT_TRUE(ukm::IsServiceRunning(hj::brx::WString(world.ServiceName().c_str())));
  const pid_t companion = static_cast<pid_t>(std::stol(FirstLine(pidFile)));
  ASSERT_GT(companion, 0);
  ASSERT_EQ(kill(companion, SIGTERM), 0);
  int exitStatus = -1;
  // The companion is a child of this process and has to be reaped here. WIFEXITED with status 0
  // shows that it handled SIGTERM and ended by itself, as an unhandled signal would not count as
  // an exit.
  ASSERT_EQ(waitpid(companion, &exitStatus, 0), companion);
  EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
  EXPECT_FALSE(ukm::IsServiceRunning(hj::brx::WString(world.ServiceName().c_str())));
}

TEST(SarnManager, StartsTheSocketLibraryForItsLifetime) {
  ServiceWorld world;
  const int before = RivaveStartedCount();
  {
    ukm::SarnManager manager(true, false, false, false);
    EXPECT_EQ(RivaveStartedCount(), before + 1);
  }
  EXPECT_EQ(RivaveStartedCount(), before);
  { ukm::SarnManager withoutSockets(false, false, false, false); }
  EXPECT_EQ(RivaveStartedCount(), before);
}

// The one slow test of the starters: 40 checks 100 ms apart find nothing.
TEST(SarnManager, AServiceThatNeverComesUpFailsAndEndsTheSocketLibrary) {
  ServiceWorld world;  // nothing registered for the service, nothing holds its mutex
  const int before = RivaveStartedCount();
  EXPECT_THROW(ukm::SarnManager(true, true, false, false), hj::brx::exception::ServiceFailure);
  // A constructor that throws never gets its destructor run, so the count shows that the failed
  // construction itself undid the library start.
  EXPECT_EQ(RivaveStartedCount(), before);
}

}  // namespace
