// The administration queue, thread and manager: commands queued and carried
// out one by one on a recorder of the service operations, the queue's
// shutdown, the runtime's shutting-down flag, and housekeeping of the
// install folder (on the recorder and on a real registry).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hj/brx/status_chain.h"
#include "service_management/runtime_state.h"
#include "service_management/service_administration.h"
#include "service_management/service_manager.h"
#include "service_management/services_tree.h"
#include "service_management/sys_admin_manager.h"
#include "service_management/sys_admin_msg.h"
#include "service_management/sys_admin_queue.h"

namespace tarvel::testing {
namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using Calls = std::vector<std::string>;

// Records each operation as "Name(argument)"; an argument holding "fail" sets an
// error, and Hold makes the next operation wait until Release.
class RecordingServices : public ServiceAdministration {
 public:
  explicit RecordingServices(const std::string& installFolder = "/nonexistent/")
      : installFolder_(installFolder.c_str()) {}

  // Returns a copy made under the lock, so a test can compare it while the administration thread
  // goes on recording.
  Calls Recorded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Whether count operations were recorded within 10 s.
  bool WaitFor(size_t count) {
    // The count is a minimum: the wait ends at once if that many calls are already there, and
    // further calls do not make it fail.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return calls_.size() >= count; });
  }
  // Affects operations that have not yet passed the wait in Record; calls already recorded stay.
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    // One condition variable serves two kinds of waiter, Record waiting for the release and
    // WaitFor waiting for the count, so all are woken and each checks its own condition.
    changed_.notify_all();
  }

  // Handed out by reference without the lock, since the folder does not change after construction.
  const WString& getInstallFolder() const override { return installFolder_; }
  void LoadDeployedWebService(const WString& path, StatusChain& status) override {
    Record("LoadDeployedWebService", path, status);
  }
  // Operations without an argument pass an empty string and so appear as
  // "DeleteOldServiceInstances()".
  void DeleteOldServiceInstances(StatusChain& status) override {
    Record("DeleteOldServiceInstances", WString(), status);
  }
  void DeleteWebService(const WString& name, StatusChain& status) override {
    Record("DeleteWebService", name, status);
  }
  void CleanupInstallDir(StatusChain& status) override {
    Record("CleanupInstallDir", WString(), status);
  }
  void StartWebService(const WString& name, StatusChain& status) override {
    Record("StartWebService", name, status);
  }
  void PauseRequestWebService(const WString& name, StatusChain& status) override {
    Record("PauseRequestWebService", name, status);
  }
  void ResumeWebService(const WString& name, StatusChain& status) override {
    Record("ResumeWebService", name, status);
  }
  void ResetStatisticsWebService(const WString& name, StatusChain& status) override {
    Record("ResetStatisticsWebService", name, status);
  }
  void ShutdownWebService(const WString& name, StatusChain& status) override {
    Record("ShutdownWebService", name, status);
  }
  void StartWebServices(StatusChain& status) override {
    Record("StartWebServices", WString(), status);
  }
  void PauseRequestWebServices(StatusChain& status) override {
    Record("PauseRequestWebServices", WString(), status);
  }
  void ResumeWebServices(StatusChain& status) override {
    Record("ResumeWebServices", WString(), status);
  }
  void ResetStatisticsWebServices(StatusChain& status) override {
    Record("ResetStatisticsWebServices", WString(), status);
  }
  void ShutdownWebServices(StatusChain& status) override {
    Record("ShutdownWebServices", WString(), status);
  }
  // Listings answer their call at once, never waiting for a held command.
  void GetVirtualInfo(const WString& name, WString& xml, StatusChain& status) override {
    List("GetVirtualInfo", name, xml, status);
  }
  void GetAllUserServices(WString& xml, StatusChain& status) override {
    List("GetAllUserServices", WString(), xml, status);
  }
  void GetRoutingTemplateData(const WString& name, WString& xml, StatusChain& status) override {
    List("GetRoutingTemplateData", name, xml, status);
  }

 private:
  // Waits out a hold, then records the call unless the chain already has an error. An argument
  // containing "fail" is recorded first and gives the error afterwards, so the failed call itself
  // still shows in the list.
  void Record(const char* operation, const WString& argument, StatusChain& status) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives up the mutex, so Release and Recorded can still get in while an operation is
    // held.
    changed_.wait(lock, [&] { return !held_; });
    // Makes error handling visible: a call made on a failed chain leaves no entry, so an entry
    // after a failure means the caller used a chain without that error.
    if (status.IsError()) return;
    // Copied into a string because the converted NString lives only until the end of this
    // statement.
    const std::string text = NString(argument).c_str();
    calls_.push_back(std::string(operation) + "(" + text + ")");
    if (text.find("fail") != std::string::npos) status.SetError(-1);
    changed_.notify_all();
  }

  // Appends to xml instead of replacing it and touches neither the mutex nor the hold. Unlike
  // Record, it fails only when the argument is exactly "fail", and the text has been added by
  // then.
  static void List(const char* operation, const WString& argument, WString& xml,
                   StatusChain& status) {
    if (status.IsError()) return;
    xml += WString(operation) + L"(" + argument + L")";
    if (NString(argument).c_str() == std::string("fail")) status.SetError(-67001);
  }

  WString installFolder_;
  // Guards calls_ and held_, which the test thread and the administration thread share.
  std::mutex mutex_;
  std::condition_variable changed_;
  Calls calls_;
  bool held_ = false;
};

// Supplies a manager whose thread is already running on the recorder when the test body begins.
class SysAdminTest : public ::testing::Test {
 protected:
  SysAdminTest() { manager_.StartHandlingEvents(status_); }

  RecordingServices services_;
  StatusChain status_;
  // Declared last, so it is destroyed first: its destructor stops and joins the thread while the
  // recorder and the chain it refers to still exist.
  SysAdminManager manager_{services_, status_};
};

// Queues one command per row and compares the operations the thread carries out. A failed install
// must skip the removal of old instances, while a reset must start the service even though its
// shutdown failed.
TEST_F(SysAdminTest, EachCommandIsCarriedOutAsItsOperations) {
  using Queue = void (SysAdminManager::*)(const WString&, StatusChain&);
  using QueueAll = void (SysAdminManager::*)(StatusChain&);
  // Exactly one of queue and queueAll is set, depending on whether the command takes a service
  // name.
  struct Row {
    const char* name;
    Queue queue;
    QueueAll queueAll;
    Calls expected;
  } rows[] = {
      {"install",
       &SysAdminManager::InstallServiceFromPath,
       nullptr,
       {"LoadDeployedWebService(x)", "DeleteOldServiceInstances()"}},
      {"failed install",
       &SysAdminManager::InstallServiceFromPath,
       nullptr,
       {"LoadDeployedWebService(fail)"}},
      {"delete",
       &SysAdminManager::DeleteService,
       nullptr,
       {"DeleteOldServiceInstances()", "DeleteWebService(x)"}},
      {"pause", &SysAdminManager::PauseService, nullptr, {"PauseRequestWebService(x)"}},
      {"pause all", nullptr, &SysAdminManager::PauseAllServices, {"PauseRequestWebServices()"}},
      {"resume", &SysAdminManager::ResumeService, nullptr, {"ResumeWebService(x)"}},
      {"resume all", nullptr, &SysAdminManager::ResumeAllServices, {"ResumeWebServices()"}},
      {"reset",
       &SysAdminManager::ResetService,
       nullptr,
       {"ShutdownWebService(x)", "StartWebService(x)"}},
      {"reset after a failed shutdown",
       &SysAdminManager::ResetService,
       nullptr,
       {"ShutdownWebService(fail)", "StartWebService(fail)"}},
      {"reset all",
       nullptr,
       &SysAdminManager::ResetAllServices,
       {"ShutdownWebServices()", "StartWebServices()"}},
      {"statistics",
       &SysAdminManager::ResetServiceStatistics,
       nullptr,
       {"ResetStatisticsWebService(x)"}},
      {"all statistics",
       nullptr,
       &SysAdminManager::ResetAllServiceStatistics,
       {"ResetStatisticsWebServices()"}},
  };
  // Grows from row to row, as the recorder keeps the calls of all rows in one list.
  Calls expected;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StatusChain status;
    // The argument follows from the expected calls: "fail" if the first of them names it,
    // otherwise "x".
    const WString argument = row.expected[0].find("fail") != std::string::npos ? L"fail" : L"x";
    if (row.queue != nullptr) {
      (manager_.*row.queue)(argument, status);
    } else {
      (manager_.*row.queueAll)(status);
    }
    // Stays 0 for the failing rows too: the caller learns only whether the command was queued, not
    // how it went.
    EXPECT_EQ(status.code, 0);
    expected.insert(expected.end(), row.expected.begin(), row.expected.end());
    // Waits for this row's calls before queueing the next. A surplus call would not be noticed
    // here but in the comparison of the whole list at the end.
    ASSERT_TRUE(services_.WaitFor(expected.size()));
  }
  EXPECT_EQ(services_.Recorded(), expected);
}

TEST_F(SysAdminTest, ACommandReturnsBeforeTheThreadGetsToIt) {
  // Set before anything is queued, so the thread cannot finish the first command early.
  services_.Hold();
  manager_.ResumeAllServices(status_);  // the thread waits inside it
  manager_.PauseService(L"foo", status_);
  EXPECT_EQ(status_.code, 0);
  // Nothing is recorded yet although both commands were accepted, because an operation is written
  // down only after the hold ends.
  EXPECT_TRUE(services_.Recorded().empty());
  services_.Release();
  ASSERT_TRUE(services_.WaitFor(2));
  EXPECT_EQ(services_.Recorded(), (Calls{"ResumeWebServices()", "PauseRequestWebService(foo)"}));
}

// Calls each listing while the thread is stuck in a held command. A listing sent through the queue
// would have to wait for that command.
TEST_F(SysAdminTest, ListingsAreReadOnTheCallersThreadWhileACommandIsBusy) {
  services_.Hold();
  manager_.ResumeAllServices(status_);  // the thread waits inside it
  using Listing = void (*)(SysAdminManager&, const WString&, WString&, StatusChain&);
  // The lambdas capture nothing and so convert to one plain function type, which lets the listing
  // without a name share the table; it ignores its argument.
  struct Row {
    const char* name;
    Listing listing;
    WString argument;
    std::string expected;
    int32_t code;
  } rows[] = {
      {"routing templates",
       [](SysAdminManager& m, const WString& n, WString& x, StatusChain& s) {
         m.GetRoutingTemplateInfo(n, x, s);
       },
       L"foo", "<old/>GetRoutingTemplateData(foo)", 0},
      {"virtual hosts",
       [](SysAdminManager& m, const WString& n, WString& x, StatusChain& s) {
         m.GetVirtualHostInfo(n, x, s);
       },
       L"fail", "<old/>GetVirtualInfo(fail)", -67001},
      {"user services",
       [](SysAdminManager& m, const WString&, WString& x, StatusChain& s) {
         m.GetAllUserServices(x, s);
       },
       WString(), "<old/>GetAllUserServices()", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StatusChain status;
    // Text that is already there must survive, as listings add to the string they are given.
    WString xml(L"<old/>");
    row.listing(manager_, row.argument, xml, status);
    EXPECT_EQ(NString(xml).c_str(), row.expected);
    EXPECT_EQ(status.code, row.code);
    // Second round with a chain that already has an error: the listing must add nothing.
    StatusChain failed;
    failed.SetError(-1);
    WString untouched;
    row.listing(manager_, row.argument, untouched, failed);
    EXPECT_TRUE(untouched.IsEmpty());
  }
  // Still empty, so every listing above was answered while the command was waiting.
  EXPECT_TRUE(services_.Recorded().empty());
  // Needed before the fixture is torn down: the manager's destructor joins the thread, which could
  // not end while it is held.
  services_.Release();
  ASSERT_TRUE(services_.WaitFor(1));
}

TEST_F(SysAdminTest, ACommandAfterTheStopIsRefused) {
  manager_.StopHandlingEvents(status_);
  manager_.PauseService(L"foo", status_);
  EXPECT_EQ(status_.code, -67015);
}

// The fixture has already started the thread. Another start must be accepted without an error, and
// a single command must still be carried out once.
TEST_F(SysAdminTest, ASecondStartStartsNoSecondThread) {
  StatusChain status;
  manager_.StartHandlingEvents(status);
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(manager_.isStarted());
  manager_.PauseAllServices(status);
  ASSERT_TRUE(services_.WaitFor(1));
  EXPECT_EQ(services_.Recorded(), Calls{"PauseRequestWebServices()"});
}

TEST(SysAdminManager, TheDestructorStopsAStartedThread) {
  RecordingServices services;
  StatusChain status;
  // Held by pointer so that the destructor runs at a chosen place, without StopHandlingEvents
  // having been called. If the thread were not told to stop, the join would hang here.
  auto manager = std::make_unique<SysAdminManager>(services, status);
  manager->StartHandlingEvents(status);
  ASSERT_EQ(status.code, 0);
  manager.reset();  // returns: the thread was told to stop and joined
  SUCCEED();
}

TEST(SysAdminManager, CommandsQueuedWhileTheRuntimeShutsDownAreNeverCarriedOut) {
  RecordingServices services;
  // Set before the thread starts, so no command can slip through first. The flag belongs to the
  // whole process, not to this manager.
  SetRuntimeShuttingDown(true);
  {
    StatusChain status;
    SysAdminManager manager(services, status);
    manager.StartHandlingEvents(status);
    for (const wchar_t* name : {L"a", L"b", L"c"}) manager.PauseService(name, status);
    // Queueing still succeeds during the shutdown; the commands are just not carried out.
    EXPECT_EQ(status.code, 0);
    manager.StopHandlingEvents(status);
  }  // joined; the three messages are deleted with the queue
  // Put back for the tests that run later in the same process. The checks above do not leave the
  // test early, so this line is reached even when one fails.
  SetRuntimeShuttingDown(false);
  EXPECT_TRUE(services.Recorded().empty());
}

// Uses the queue alone, without a thread. Messages come out first in, first out, a shutdown
// discards what is still waiting, and a later put is refused with -67015.
TEST(SysAdminQueue, HandsOutMessagesInOrderAndNoneAfterShutdown) {
  StatusChain status;
  SysAdminQueue queue(status);
  EXPECT_EQ(queue.get(0, status), nullptr);  // empty: at once
  queue.put(std::make_unique<SysAdminMsg>(SysAdminMsg::kPauseService, L"a"), status);
  queue.put(std::make_unique<SysAdminMsg>(SysAdminMsg::kResumeService, L"b"), status);
  const std::unique_ptr<SysAdminMsg> first = queue.get(0, status);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->getTypeString(), "Pause Service");
  queue.shutdown();
  EXPECT_EQ(queue.get(1000000, status), nullptr);  // the waiting one is dropped, at once
  queue.put(std::make_unique<SysAdminMsg>(SysAdminMsg::kPauseService, L"c"), status);
  EXPECT_EQ(status.code, -67015);
}

TEST(SysAdminMsg, NamesEveryCommandAndNothingElse) {
  // Indexed by command type: 3 must give "Pause Service". The null entries at 0 and 11 are the
  // values just outside the valid range of 1 to 10.
  const char* names[] = {nullptr,
                         "Install Service",
                         "Delete Service",
                         "Pause Service",
                         "Pause All Services",
                         "Resume Service",
                         "Resume All Services",
                         "Reset Service",
                         "Reset All Services",
                         "Reset Stats For Service",
                         "Reset Stats For All Services",
                         nullptr};
  for (int32_t type = 0; type <= 11; ++type) {
    SCOPED_TRACE(type);
    // The message is gone after this statement while the name is still used below, so
    // getTypeString must return text that does not belong to the message.
    const char* name = SysAdminMsg(type, WString()).getTypeString();
    if (names[type] == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      EXPECT_STREQ(name, names[type]);
    }
  }
}

// The path of the first package contains "fail", which makes the recorder report an error for it.
// The second load is recorded only if it is called on a chain without that error.
TEST(Housekeeping, AFailingPackageDoesNotHoldBackTheNext) {
  ServicesTree tree("EnableSysAdminHousekeeping=true\nDefaultSystemAdminThreadTimer=20\n");
  tree.DropPackage("a-fail.krws", ServiceLayout{"a"});
  tree.DropPackage("b.krws", ServiceLayout{"b"});
  // The recorder reports the real install folder here, so housekeeping finds the two packages in
  // it.
  RecordingServices services(tree.Install());
  StatusChain status;
  SysAdminManager manager(services, status);
  manager.StartHandlingEvents(status);
  // The recorder never removes the packages, so later rounds may load them again. That is why the
  // wait asks for at least three calls and only the first three are compared.
  ASSERT_TRUE(services.WaitFor(3));
  manager.StopHandlingEvents(status);
  const Calls calls = services.Recorded();
  EXPECT_EQ(
      Calls(calls.begin(), calls.begin() + 3),
      (Calls{"LoadDeployedWebService(" + tree.Install("a-fail.krws") + ")",
             "LoadDeployedWebService(" + tree.Install("b.krws") + ")", "CleanupInstallDir()"}));
}

TEST(Housekeeping, ADroppedPackageIsDeployedWhileTheRuntimeRuns) {
  ServicesTree tree("EnableSysAdminHousekeeping=true\nDefaultSystemAdminThreadTimer=20\n");
  // Declared before the manager that works on it, so the registry is destroyed only after the
  // administration thread has been joined.
  ServiceManager services;
  StatusChain status;
  services.Initialize(status);
  SysAdminManager manager(services, status);
  manager.StartHandlingEvents(status);
  ASSERT_EQ(status.code, 0);
  // Dropped after Initialize has finished, so the package cannot have been installed by the
  // start-up; the housekeeping of the running thread has to pick it up.
  tree.DropPackage("foo.krws", ServiceLayout{"foo", "dropped"});
  std::string answer;
  // Polls for the deployment: up to 500 attempts with 20 ms between them allow about 10 seconds,
  // and the loop ends as soon as the new version answers.
  for (int attempt = 0; attempt < 500 && answer != "dropped"; ++attempt) {
    answer = CallVersion(services, "foo");
    if (answer != "dropped") std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(answer, "dropped");
  manager.StopHandlingEvents(status);
}

}  // namespace
}  // namespace tarvel::testing
