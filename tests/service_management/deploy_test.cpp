// Hot deployment and deletion of services while the registry runs, with
// services on the stand-in engine: replacement, refused packages and paths,
// protected system services, calls under load, the shutdown budget, and the
// services' web-server aliases on a host.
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
#include "service_management/sys_admin_manager.h"
#include "service_management/web_service.h"
#include "webserver/ma_alias.h"
#include "webserver/ma_for_test.h"

namespace tarvel::testing {
namespace {

using belmix::test::ZipEntry;
using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;

// Counts the pauses and stops that services report.
class StopCounter : public ServiceStatusEvents {
 public:
  void EventServiceLoaded(WebService&) override {}
  void EventServiceResumed(uint32_t) override {}
  // Pauses and stops go into one count, since a replacement that fails must cause neither.
  void EventServicePaused(uint32_t) override { ++stops; }
  void EventServiceStopped(uint32_t) override { ++stops; }
  std::atomic<int> stops{0};
};

class DeployTest : public ::testing::Test {
 protected:
  explicit DeployTest(const std::string& options = std::string()) : tree_(options) {}
  // Drops the packages first and lets Initialize deploy them, as at a normal start. The assertion
  // ends just this helper, not the calling test, but it still marks the test as failed.
  void StartWith(const std::vector<ServiceLayout>& services) {
    for (const ServiceLayout& layout : services) {
      tree_.DropPackage(layout.name + ".krws", layout);
    }
    StatusChain status;
    manager_.Initialize(status);
    ASSERT_EQ(status.code, 0);
  }
  // Uses a new chain for each call, so the code returned belongs to this deployment and not to an
  // earlier one.
  int32_t Deploy(const std::string& packagePath) {
    StatusChain status;
    manager_.LoadDeployedWebService(ServicesTree::Wide(packagePath), status);
    return status.code;
  }
  // A package of foo whose description is broken and whose Tav says "BAD".
  static std::vector<ZipEntry> MalformedFoo() {
    std::vector<ZipEntry> files = ServicesTree::ServiceFiles({"foo", "BAD"});
    // The first entry of ServiceFiles is the description, which is overwritten here. The other
    // files stay intact, so an answer of "BAD" from a call would prove that the package went live.
    files[0].data = "[Service]\nServiceName=foo\nServiceType=Zorv_REST\n";
    return files;
  }

  // Declared before the manager and therefore destroyed after it, so the directories outlast the
  // services that run from them.
  ServicesTree tree_;
  ServiceManager manager_;
};

TEST_F(DeployTest, ANewVersionReplacesTheRunningService) {
  StartWith({{"foo", "1"}});
  // The extension is in capitals here and must be accepted all the same. Afterwards one deployed
  // directory is left and the package is gone from the install folder, so the old instance and the
  // used package were both cleaned up.
  EXPECT_EQ(Deploy(tree_.DropPackage("foo.KRWS", ServiceLayout{"foo", "2"})), 0);
  EXPECT_EQ(CallVersion(manager_, "foo"), "2");
  EXPECT_EQ(ServicesTree::Names(tree_.Deployed()).size(), 1u);
  EXPECT_TRUE(ServicesTree::Names(tree_.Install()).empty());
}

TEST_F(DeployTest, ThePackageOfTheRunningInstanceAgainReplacesIt) {
  // The file name already carries an instance id and is used twice, so the second deployment
  // arrives under the name of the running instance. Version.tav must still exist afterwards:
  // clearing away the old instance must not take the new one's files along.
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
  std::vector<ZipEntry> clash = ServicesTree::ServiceFiles({"foo", "clash"});
  // "[Service]\n" is 10 characters long, so the alias line goes in directly below the section
  // header. BAR differs from the running bar in case, and still has to count as a clash.
  clash[0].data.insert(clash[0].data.find("[Service]\n") + 10, "ServiceAliases=BAR\n");
  std::vector<ZipEntry> escaping = ServicesTree::ServiceFiles({"foo", "escaped"});
  escaping.push_back({"../../../evil.txt", "x"});
  struct Row {
    const char* name;
    std::vector<ZipEntry> entries;
    const char* bytes;  // written instead of a zip when set
    int32_t code;       // the extractor's -1, or no service loaded
  } rows[] = {
      {"not a zip", {}, "plain text", -1},
      {"truncated", {}, "PK\x03\x04\x14\x00", -1},
      {"malformed description", MalformedFoo(), nullptr, -67004},
      {"alias naming another service in another case", clash, nullptr, -67004},
      {"escaping entry", escaping, nullptr, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string package = tree_.Install("foo.krws");
    if (row.bytes != nullptr) {
      // The bytes are streamed as a C string and so end at the first zero byte: the truncated row
      // writes 5 bytes, just the beginning of a zip header.
      std::ofstream(package, std::ios::binary) << row.bytes;
    } else {
      tree_.DropPackage("foo.krws", row.entries);
    }
    // After each refusal both services answer as before and the deployed directories have the same
    // names. The package itself and the temporary files are gone, so a bad package is not left to
    // be tried again.
    EXPECT_EQ(Deploy(package), row.code);
    EXPECT_EQ(CallVersion(manager_, "foo"), "1");
    EXPECT_EQ(CallVersion(manager_, "bar"), "b");
    EXPECT_EQ(ServicesTree::Names(tree_.Deployed()), before);
    EXPECT_TRUE(ServicesTree::Names(tree_.Install()).empty());
    EXPECT_TRUE(ServicesTree::Names(tree_.Temp()).empty());
  }
  EXPECT_EQ(events.stops.load(), 0);  // the running service was never stopped
  // The counter is local to this test while the manager lives on in the fixture, so it must be
  // detached before it goes out of scope.
  manager_.setStatusEvents(nullptr);
  // The entry's path climbs out of the directory it is unpacked to; no such file may turn up in
  // the scratch root.
  EXPECT_FALSE(std::filesystem::exists(tree_.Scratch().Path("evil.txt")));
}

// The service replaced is the one the description names, not the file.
TEST_F(DeployTest, APackageNamedOtherwiseReplacesTheServiceItsDescriptionNames) {
  StartWith({{"foo", "1"}, {"bar", "b"}});
  EXPECT_EQ(Deploy(tree_.DropPackage("foo-release.krws", ServiceLayout{"foo", "2"})), 0);
  EXPECT_EQ(CallVersion(manager_, "foo"), "2");
  EXPECT_EQ(Deploy(tree_.DropPackage("foo-release.krws", ServiceLayout{"foo", "3"})), 0);
  EXPECT_EQ(CallVersion(manager_, "foo"), "3");
  // The file is called foo, but its description names BAR. It must replace bar, whatever the case,
  // and leave foo at version 3.
  EXPECT_EQ(Deploy(tree_.DropPackage("foo.krws", ServiceLayout{"BAR", "b2"})), 0);
  EXPECT_EQ(CallVersion(manager_, "bar"), "b2");
  EXPECT_EQ(CallVersion(manager_, "foo"), "3");
  EXPECT_EQ(ServicesTree::Names(tree_.Deployed()).size(), 2u);
  EXPECT_TRUE(ServicesTree::Names(tree_.Install()).empty());
}

TEST_F(DeployTest, OnlyPackagesOfTheInstallFolderAreTaken) {
  StartWith({{"foo", "1"}});
  std::filesystem::create_directories(tree_.Scratch().Path("elsewhere"));
  const std::string outside = tree_.Scratch().Path("elsewhere/foo.krws");
  belmix::test::WriteZip(outside, ServicesTree::ServiceFiles({"foo", "2"}));
  const std::string notAPackage = tree_.Install("foo.zip");
  belmix::test::WriteZip(notAPackage, ServicesTree::ServiceFiles({"foo", "2"}));
  // A directory with the package extension is not a package, so the name alone must not be enough.
  std::filesystem::create_directories(tree_.Install("dir.krws"));
  const std::string link = tree_.Install("link.krws");
  // The link lies in the install folder, but what it points to lies outside.
  std::filesystem::create_symlink(outside, link);
  const std::string waiting = tree_.DropPackage("foo.krws", ServiceLayout{"foo", "2"});
  // This path leads to the waiting package by way of "..", and is refused although that file
  // itself could be deployed.
  const std::string dotted = tree_.Install("../install/foo.krws");
  // The install folder in another case is another folder.
  std::string otherFolder = tree_.Install();
  // Searches from the end, because the scratch path may contain the same word further up; 7 is the
  // length of "install".
  otherFolder.replace(otherFolder.rfind("install"), 7, "INSTALL");
  std::filesystem::create_directories(otherFolder);
  const std::string otherCase = otherFolder + "foo.krws";
  belmix::test::WriteZip(otherCase, ServicesTree::ServiceFiles({"foo", "2"}));
  for (const std::string& path :
       {outside, notAPackage, tree_.Install("dir.krws"), dotted, link, otherCase}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Deploy(path), -67012);
  }
  EXPECT_EQ(Deploy(tree_.Install("gone.krws")), 0);  // not there (any more): nothing to do
  // A path that is refused is also left alone. This differs from a bad package in the install
  // folder, which is removed after the attempt.
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::exists(notAPackage));
  EXPECT_TRUE(std::filesystem::exists(otherCase));
  EXPECT_TRUE(std::filesystem::exists(waiting));
  EXPECT_EQ(CallVersion(manager_, "foo"), "1");
}

TEST_F(DeployTest, SystemServicesAreNeitherReplacedNorDeleted) {
  // Written before the start, so that Initialize finds it as a system service.
  tree_.WriteServiceDirectory(tree_.System("sys"), ServiceLayout{"sys", "shipped"});
  StartWith({});
  // The name clash is found from a package that was rightly placed, so here the package is used up
  // even though the deployment is refused.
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
  // Names match in any case, so FOO deletes foo. Its directory goes as well and just the one of
  // bar remains.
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
  // Each caller writes to a set of its own, so no lock is needed. The vector has its full size
  // before the threads start, which keeps their references valid.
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
    // Rounds 7 and 13 drop packages that must fail. Their versions are not added to the allowed
    // answers, so a call answered by "BAD" or "7" fails the test.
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
  // The sets may be read just after the join, since the callers write to them until then.
  for (auto& caller : callers) caller.join();
  // The last round drops a good package, so its version has to be the one running at the end.
  EXPECT_EQ(CallVersion(manager_, "foo"), "20");
  for (const auto& seen : answers) {
    for (const std::string& answer : seen) {
      // A call that meets a replacement may be refused with one of these two answers, but it must
      // not return anything that was not deployed.
      const bool clean =
          deployed.count(answer) != 0 || answer == "not found" || answer == "error -67001";
      EXPECT_TRUE(clean) << answer;
    }
  }
  EXPECT_EQ(ServicesTree::Names(tree_.Deployed()).size(), 1u);
}

// "prefix=directory" of each alias on the host, in list order.
std::vector<std::string> Aliases(MaHost& host) {
  std::vector<std::string> aliases;
  MprList* list = host.getAliases();
  for (MprLink* link = list->getFirst(); link != nullptr; link = list->getNext(link)) {
    const MaAlias* alias = static_cast<const MaAlias*>(link);
    aliases.push_back(std::string(alias->getPrefix()) + "=" + alias->getName());
  }
  return aliases;
}

class AliasTest : public DeployTest {
 protected:
  // The host is a member of this class and so is destroyed before the manager in the base class.
  // The destructor therefore takes it off the manager first, while both still exist.
  AliasTest() { manager_.AddVirtualHost(host_.get()); }
  ~AliasTest() override { manager_.RemoveVirtualHost(host_.get()); }
  // The alias of the one instance of name below the deployed root.
  std::string AliasOf(const std::string& name) const {
    for (const std::string& directory : ServicesTree::Names(tree_.Deployed())) {
      if (directory.rfind(name + "-", 0) == 0) return name + "=" + tree_.Deployed(directory);
    }
    return "no instance of " + name;
  }
  std::vector<std::string> HostAliases() const { return Aliases(*host_); }

  std::unique_ptr<MaHost> host_ = MakeHostForTest();
};

TEST_F(AliasTest, AnAliasAppearsWithADeploymentAndGoesWithTheDeletion) {
  StartWith({{"foo", "1"}});
  EXPECT_TRUE(HostAliases().empty());  // pushed before the first request only
  // The first call pushes the aliases of the services already loaded. From then on a deployment or
  // deletion changes the host's list by itself, without another call.
  manager_.SetWSAliasesOnce();
  EXPECT_EQ(HostAliases(), std::vector<std::string>{AliasOf("foo")});
  EXPECT_EQ(Deploy(tree_.DropPackage("bar.krws", ServiceLayout{"bar", "b"})), 0);
  EXPECT_EQ(HostAliases(), (std::vector<std::string>{AliasOf("foo"), AliasOf("bar")}));
  StatusChain status;
  manager_.DeleteWebService(L"FOO", status);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(HostAliases(), std::vector<std::string>{AliasOf("bar")});
}

// Order matters: the corrupt package comes first and must leave the alias on the old directory,
// and the good one then has to move it to the new instance.
TEST_F(AliasTest, ARedeploymentMovesTheAliasAndAFailedOneLeavesIt) {
  StartWith({{"foo", "1"}});
  manager_.SetWSAliasesOnce();
  const std::string first = AliasOf("foo");
  std::string package = tree_.Install("foo.krws");
  std::ofstream(package, std::ios::binary) << "corrupt";
  EXPECT_TRUE(Deploy(package) < 0);
  EXPECT_EQ(HostAliases(), std::vector<std::string>{first});
  EXPECT_EQ(Deploy(tree_.DropPackage("foo.krws", ServiceLayout{"foo", "2"})), 0);
  // The new version runs from a directory of its own, so the alias text must differ although the
  // service name is the same.
  EXPECT_NE(AliasOf("foo"), first);
  EXPECT_EQ(HostAliases(), std::vector<std::string>{AliasOf("foo")});
}

TEST_F(AliasTest, PauseAndShutdownRemoveTheAliasStartAndResumeRestoreIt) {
  StartWith({{"foo", "1"}});
  manager_.SetWSAliasesOnce();
  using Command = void (ServiceManager::*)(const WString&, StatusChain&);
  // The rows run in order on the same service, and each relies on the state that the one before
  // left: resume needs the pause, and start needs the shutdown. Reordering them would change what
  // is tested.
  struct Row {
    const char* name;
    Command command;
    bool aliased;
  } rows[] = {
      {"pause", &ServiceManager::PauseRequestWebService, false},
      {"resume", &ServiceManager::ResumeWebService, true},
      {"shutdown", &ServiceManager::ShutdownWebService, false},
      {"start", &ServiceManager::StartWebService, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StatusChain status;
    (manager_.*row.command)(L"foo", status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(HostAliases().size(), row.aliased ? 1u : 0u);
  }
}

// Uses no fixture, because the manager has to be destroyed while the host is still alive to be
// looked at. The inner block ends the manager's life; the tree and the host outlast it.
TEST(Aliases, TheRegistryTakesItsAliasesWithItWhenItGoes) {
  ServicesTree tree;
  tree.DropPackage("foo.krws", ServiceLayout{"foo"});
  std::unique_ptr<MaHost> host = MakeHostForTest();
  {
    ServiceManager manager;
    StatusChain status;
    manager.Initialize(status);
    manager.AddVirtualHost(host.get());
    manager.SetWSAliasesOnce();
    ASSERT_EQ(Aliases(*host).size(), 1u);
    StatusChain all;
    manager.ShutdownWebServices(all);
    EXPECT_EQ(Aliases(*host).size(), 1u);  // a shutdown of all keeps them
  }
  EXPECT_TRUE(Aliases(*host).empty());
}

TEST_F(DeployTest, TheAdministrationListingsReadTheRegistry) {
  // The system service is there to show that the user listing leaves it out: foo is the one name
  // expected.
  tree_.WriteServiceDirectory(tree_.System("sys"), ServiceLayout{"sys"});
  StartWith({{"foo", "1"}});
  StatusChain status;
  SysAdminManager admin(manager_, status);
  WString users;
  admin.GetAllUserServices(users, status);
  EXPECT_EQ(NString(users).c_str(),
            std::string("<UserServices><WSName>foo</WSName></UserServices>"));
  WString templates;
  admin.GetRoutingTemplateInfo(L"foo", templates, status);
  EXPECT_NE(std::string(NString(templates).c_str()).find("/version"), std::string::npos);
  std::unique_ptr<MaHost> host = MakeHostForTest();
  manager_.AddVirtualHost(host.get());
  WString hosts;
  admin.GetVirtualHostInfo(L"foo", hosts, status);
  // The host is local and is destroyed before the fixture's manager, so it has to be taken off the
  // list here.
  manager_.RemoveVirtualHost(host.get());
  EXPECT_EQ(NString(hosts).c_str(), std::string("<VirtualHost><HostName>127.0.0.1:8080</HostName>"
                                                "<HostIpSpec>*:8080</HostIpSpec></VirtualHost>"));
  EXPECT_EQ(status.code, 0);
  // The same chain still holds 0 from the calls before, so -67001 comes from the unknown name.
  admin.GetVirtualHostInfo(L"nobody", hosts, status);
  EXPECT_EQ(status.code, -67001);
}

// The files of the service, with the alias that its description names.
std::vector<ZipEntry> Aliased(const ServiceLayout& layout, const std::string& alias) {
  std::vector<ZipEntry> files = ServicesTree::ServiceFiles(layout);
  std::string& description = files[0].data;
  description.insert(description.find("[Service]\n") + 10, "ServiceAliases=" + alias + "\n");
  return files;
}

// While version 1 of foo holds the alias, bar cannot be deployed with it. Version 2 of foo no
// longer names it, which frees the alias, and the same package of bar then succeeds. Deleting bar
// frees it once more without disturbing foo.
TEST_F(DeployTest, AServiceAliasGoesWithTheVersionThatNamedIt) {
  tree_.DropPackage("foo.krws", Aliased({"foo", "1"}, "short"));
  StartWith({});
  EXPECT_EQ(CallVersion(manager_, "SHORT"), "1");
  EXPECT_EQ(Deploy(tree_.DropPackage("bar.krws", Aliased({"bar", "b"}, "short"))), -67004);
  EXPECT_EQ(Deploy(tree_.DropPackage("foo.krws", ServiceLayout{"foo", "2"})), 0);
  EXPECT_EQ(CallVersion(manager_, "short"), "not found");
  EXPECT_EQ(Deploy(tree_.DropPackage("bar.krws", Aliased({"bar", "b"}, "short"))), 0);
  EXPECT_EQ(CallVersion(manager_, "short"), "b");
  StatusChain status;
  manager_.DeleteWebService(L"bar", status);
  EXPECT_EQ(CallVersion(manager_, "short"), "not found");
  EXPECT_EQ(CallVersion(manager_, "foo"), "2");
}

class ShutdownBudgetTest : public DeployTest {
 protected:
  // The budget is read from the options written into the tree, so it must be given before the
  // manager initializes.
  ShutdownBudgetTest() : DeployTest("ShutdownTimeout=1500\n") {}
};

TEST_F(ShutdownBudgetTest, OneBudgetForAllThenTheBusyOnesAreStoppedHard) {
  // The third field marks the services with an auxiliary Tav that keeps running, so a and c are
  // busy while b is idle.
  StartWith({{"a", "1", true}, {"b", "1", false}, {"c", "1", true}});
  ASSERT_EQ(manager_.getShutdownTimeout(), 1500u);
  // Without this wait the shutdown could begin before the two are running, find nothing busy and
  // pass without using its budget.
  ASSERT_TRUE(ServicesTree::WaitEngineRuns(2));  // both auxiliary Tavs ignore "Stop"
  const auto start = std::chrono::steady_clock::now();
  StatusChain status;
  manager_.ShutdownWebServices(status);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // One budget, not one per busy service: two busy services would take 3000 ms
  // and more. The rest of the margin is for slow, loaded machines.
  EXPECT_LT(took.count(), 2 * 1500);
  // The services stay registered after the shutdown and can still be looked up. A wait of 0
  // returns at once, so it shows that no thread is left now, the busy services included.
  for (const wchar_t* name : {L"a", L"b", L"c"}) {
    WebService* service = manager_.GetWebServiceByName(name, status);
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->WaitOnNoActiveThreads(0));
    EXPECT_EQ(service->getServiceState(), kStateStopping);
  }
}

}  // namespace
}  // namespace tarvel::testing
