// Hot deployment and deletion of services while the registry runs, with
// services on the stand-in engine: replacement, refused packages and paths,
// protected system services, calls under load, and the shutdown budget.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hj/brx/status_chain.h"
#include "service_management/service_manager.h"
#include "service_management/service_status_events.h"
#include "service_management/services_tree.h"
#include "service_management/web_service.h"

namespace tarvel::testing {
namespace {

using belmix::test::ZipEntry;
using hj::brx::StatusChain;
using hj::brx::WString;

// Counts the pauses and stops that services report.
class StopCounter : public ServiceStatusEvents {
 public:
  void EventServiceLoaded(WebService&) override {}
  void EventServiceResumed(uint32_t) override {}
  void EventServicePaused(uint32_t) override { ++stops; }
  void EventServiceStopped(uint32_t) override { ++stops; }
  std::atomic<int> stops{0};
};

class DeployTest : public ::testing::Test {
 protected:
  explicit DeployTest(const std::string& options = std::string()) : tree_(options) {}
  void StartWith(const std::vector<ServiceLayout>& services) {
    for (const ServiceLayout& layout : services) {
      tree_.DropPackage(layout.name + ".krws", layout);
    }
    StatusChain status;
    manager_.Initialize(status);
    ASSERT_EQ(status.code, 0);
  }
  int32_t Deploy(const std::string& packagePath) {
    StatusChain status;
    manager_.LoadDeployedWebService(ServicesTree::Wide(packagePath), status);
    return status.code;
  }
  // A package of foo whose description is broken and whose Tav says "BAD".
  static std::vector<ZipEntry> MalformedFoo() {
    std::vector<ZipEntry> files = ServicesTree::ServiceFiles({"foo", "BAD"});
    files[0].data = "[Service]\nServiceName=foo\nServiceType=Zorv_REST\n";
    return files;
  }

  ServicesTree tree_;
  ServiceManager manager_;
};

TEST_F(DeployTest, ANewVersionReplacesTheRunningService) {
  StartWith({{"foo", "1"}});
  EXPECT_EQ(Deploy(tree_.DropPackage("foo.krws", ServiceLayout{"foo", "2"})), 0);
  EXPECT_EQ(CallVersion(manager_, "foo"), "2");
  EXPECT_EQ(ServicesTree::Names(tree_.Deployed()).size(), 1u);
  EXPECT_TRUE(ServicesTree::Names(tree_.Install()).empty());
}

TEST_F(DeployTest, ThePackageOfTheRunningInstanceAgainReplacesIt) {
  const std::string file = "foo-11111111-2222-3333-4444-555555555555.krws";
  StartWith({});
  EXPECT_EQ(Deploy(tree_.DropPackage(file, ServiceLayout{"foo", "1"})), 0);
  EXPECT_EQ(Deploy(tree_.DropPackage(file, ServiceLayout{"foo", "2"})), 0);
  EXPECT_EQ(CallVersion(manager_, "foo"), "2");
  const std::vector<std::string> names = ServicesTree::Names(tree_.Deployed());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(tree_.Deployed(names[0] + "/Version.tav")));
}

TEST_F(DeployTest, ABadPackageLeavesTheRunningServicesAsTheyWere) {
  StartWith({{"foo", "1"}, {"bar", "b"}});
  StopCounter events;
  manager_.setStatusEvents(&events);
  const std::vector<std::string> before = ServicesTree::Names(tree_.Deployed());
  std::vector<ZipEntry> clash = ServicesTree::ServiceFiles({"BAR", "clash"});
  std::vector<ZipEntry> escaping = ServicesTree::ServiceFiles({"foo", "escaped"});
  escaping.push_back({"../../../evil.txt", "x"});
  struct Row {
    const char* name;
    std::vector<ZipEntry> entries;
    const char* bytes;  // written instead of a zip when set
  } rows[] = {
      {"not a zip", {}, "plain text"},
      {"truncated", {}, "PK\x03\x04\x14\x00"},
      {"malformed description", MalformedFoo(), nullptr},
      {"name of another service in another case", clash, nullptr},
      {"escaping entry", escaping, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string package = tree_.Install("foo.krws");
    if (row.bytes != nullptr) {
      std::ofstream(package, std::ios::binary) << row.bytes;
    } else {
      tree_.DropPackage("foo.krws", row.entries);
    }
    EXPECT_TRUE(Deploy(package) < 0);
    EXPECT_EQ(CallVersion(manager_, "foo"), "1");
    EXPECT_EQ(CallVersion(manager_, "bar"), "b");
    EXPECT_EQ(ServicesTree::Names(tree_.Deployed()), before);
    EXPECT_TRUE(ServicesTree::Names(tree_.Install()).empty());
  }
  EXPECT_EQ(events.stops.load(), 0);  // the running service was never stopped
  manager_.setStatusEvents(nullptr);
  EXPECT_FALSE(std::filesystem::exists(tree_.Scratch().Path("evil.txt")));
}

TEST_F(DeployTest, OnlyPackagesOfTheInstallFolderAreTaken) {
  StartWith({{"foo", "1"}});
  std::filesystem::create_directories(tree_.Scratch().Path("elsewhere"));
  const std::string outside = tree_.Scratch().Path("elsewhere/foo.krws");
  belmix::test::WriteZip(outside, ServicesTree::ServiceFiles({"foo", "2"}));
  const std::string notAPackage = tree_.Install("foo.zip");
  belmix::test::WriteZip(notAPackage, ServicesTree::ServiceFiles({"foo", "2"}));
  std::filesystem::create_directories(tree_.Install("dir.krws"));
  const std::string link = tree_.Install("link.krws");
  std::filesystem::create_symlink(outside, link);
  const std::string waiting = tree_.DropPackage("foo.krws", ServiceLayout{"foo", "2"});
  const std::string dotted = tree_.Install("../install/foo.krws");
  for (const std::string& path : {outside, notAPackage, tree_.Install("dir.krws"), dotted, link}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Deploy(path), -67012);
  }
  EXPECT_EQ(Deploy(tree_.Install("gone.krws")), 0);  // not there (any more): nothing to do
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::exists(notAPackage));
  EXPECT_TRUE(std::filesystem::exists(waiting));
  EXPECT_EQ(CallVersion(manager_, "foo"), "1");
}

TEST_F(DeployTest, SystemServicesAreNeitherReplacedNorDeleted) {
  tree_.WriteServiceDirectory(tree_.System("sys"), ServiceLayout{"sys", "shipped"});
  StartWith({});
  EXPECT_EQ(Deploy(tree_.DropPackage("sys.krws", ServiceLayout{"sys", "user"})), -67012);
  StatusChain status;
  manager_.DeleteWebService(L"sys", status);
  EXPECT_EQ(status.code, -67012);
  EXPECT_EQ(CallVersion(manager_, "sys"), "shipped");
  EXPECT_TRUE(std::filesystem::exists(tree_.System("sys/WebService.ini")));
  EXPECT_TRUE(ServicesTree::Names(tree_.Install()).empty());
}

TEST_F(DeployTest, DeletingAServiceRemovesItsDirectory) {
  StartWith({{"foo", "1"}, {"bar", "b"}});
  StatusChain status;
  manager_.DeleteWebService(L"FOO", status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(CallVersion(manager_, "foo"), "not found");
  EXPECT_EQ(CallVersion(manager_, "bar"), "b");
  EXPECT_EQ(ServicesTree::Names(tree_.Deployed()).size(), 1u);
  manager_.DeleteWebService(L"foo", status);  // gone already: nothing changes
  EXPECT_EQ(status.code, 0);
}

TEST_F(DeployTest, CallsUnderRedeploymentGetARightAnswerOrACleanRefusal) {
  StartWith({{"foo", "0"}});
  std::atomic<bool> done{false};
  std::vector<std::set<std::string>> answers(8);
  std::vector<std::thread> callers;
  for (auto& seen : answers) {
    callers.emplace_back([this, &done, &seen] {
      while (!done.load()) seen.insert(CallVersion(manager_, "foo"));
    });
  }
  std::set<std::string> deployed{"0"};
  for (int round = 1; round <= 20; ++round) {
    const std::string package = tree_.Install("foo.krws");
    if (round == 7) {
      std::ofstream(package, std::ios::binary) << "corrupt";
    } else if (round == 13) {
      tree_.DropPackage("foo.krws", MalformedFoo());
    } else {
      tree_.DropPackage("foo.krws", ServiceLayout{"foo", std::to_string(round)});
      deployed.insert(std::to_string(round));
    }
    Deploy(package);
  }
  done = true;
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(CallVersion(manager_, "foo"), "20");
  for (const auto& seen : answers) {
    for (const std::string& answer : seen) {
      const bool clean =
          deployed.count(answer) != 0 || answer == "not found" || answer == "error -67001";
      EXPECT_TRUE(clean) << answer;
    }
  }
  EXPECT_EQ(ServicesTree::Names(tree_.Deployed()).size(), 1u);
}

class ShutdownBudgetTest : public DeployTest {
 protected:
  ShutdownBudgetTest() : DeployTest("ShutdownTimeout=1500\n") {}
};

TEST_F(ShutdownBudgetTest, OneBudgetForAllThenTheBusyOnesAreStoppedHard) {
  StartWith({{"a", "1", true}, {"b", "1", false}, {"c", "1", true}});
  ASSERT_EQ(manager_.getShutdownTimeout(), 1500u);
  ASSERT_TRUE(ServicesTree::WaitEngineRuns(2));  // both auxiliary Tavs ignore "Stop"
  const auto start = std::chrono::steady_clock::now();
  StatusChain status;
  manager_.ShutdownWebServices(status);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // One budget, not one per busy service (that would be 3000 ms and more).
  EXPECT_LT(took.count(), 1500 + 1000);
  for (const wchar_t* name : {L"a", L"b", L"c"}) {
    WebService* service = manager_.GetWebServiceByName(name, status);
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->WaitOnNoActiveThreads(0));
    EXPECT_EQ(service->getServiceState(), kStateStopping);
  }
}

}  // namespace
}  // namespace tarvel::testing
