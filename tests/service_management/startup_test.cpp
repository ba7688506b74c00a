// Start-up of the registry on a scratch services tree with services on the
// stand-in engine: the install folder, the clean-ups, the loading of both
// trees, the host program's settings, and the commands on services.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hj/brx/status_chain.h"
#include "service_management/service_manager.h"
#include "service_management/service_status_events.h"
#include "service_management/services_tree.h"
#include "service_management/web_service.h"

namespace tarvel::testing {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;

// Carries its own leading hyphen, so it can be appended straight to a service name: "foo" + kGuidA
// + ".krws" names a package, "bar" + kGuidA a deployed directory.
constexpr const char* kGuidA = "-11111111-2222-3333-4444-555555555555";
constexpr const char* kGuidB = "-AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

class StartupTest : public ::testing::Test {
 protected:
  // Writes one deployed instance of a service. A markerTime below 0 leaves out
  // service_installed.txt; otherwise the marker is written empty and its file time set to
  // markerTime.
  void Instance(const std::string& directory, const std::string& service,
                const std::string& version, long markerTime) {
    tree_.WriteServiceDirectory(directory, ServiceLayout{service, version});
    if (markerTime < 0) return;
    // The unnamed stream creates the empty file and closes it at the end of the statement, before
    // its time is set.
    std::ofstream(directory + "/service_installed.txt");
    ServicesTree::SetTime(directory + "/service_installed.txt", markerTime);
  }
  // Looks the service up with a status chain of its own, so a failed lookup leaves the test's
  // chain alone. A service that is not found reads as kStateInvalid.
  ServiceState State(const wchar_t* name) {
    StatusChain status;
    WebService* service = manager_.GetWebServiceByName(name, status);
    return service != nullptr ? service->getServiceState() : kStateInvalid;
  }

  // Declared before manager_, so the scratch tree exists before the registry is built and is
  // removed only after the registry is destroyed.
  ServicesTree tree_;
  ServiceManager manager_;
};

// One start-up over a tree that holds every case at once. Each service name stands for one case,
// and the version written into its layout tells which copy survived.
TEST_F(StartupTest, InstallsCleansLoadsAndStartsTheServices) {
  // Two packages of the same service: the one with the later file time, 2000 against 1000, must
  // end up answering, so foo says "new".
  ServicesTree::SetTime(
      tree_.DropPackage(std::string("foo") + kGuidA + ".krws", ServiceLayout{"foo", "old"}), 1000);
  ServicesTree::SetTime(
      tree_.DropPackage(std::string("foo") + kGuidB + ".krws", ServiceLayout{"foo", "new"}), 2000);
  // This name begins with "foo" but is another service. It must neither replace foo nor be removed
  // as an old copy of it.
  tree_.DropPackage("foobar.krws", ServiceLayout{"foobar", "fb"});
  // Two instances with equal marker times. The tie must leave exactly one: the kGuidA directory
  // answers "first" and the kGuidB directory is gone.
  Instance(tree_.Deployed(std::string("bar") + kGuidA), "bar", "first", 1000);
  Instance(tree_.Deployed(std::string("bar") + kGuidB), "bar", "second", 1000);
  // An instance without the installed marker loses to one that has it, even though that marker's
  // time is as low as 5.
  Instance(tree_.Deployed(std::string("baz") + kGuidA), "baz", "unmarked", -1);
  Instance(tree_.Deployed(std::string("baz") + kGuidB), "baz", "marked", 5);
  // The only instance of qux is properly installed but also carries service_deleted.txt, so
  // start-up must remove its directory instead of loading it.
  Instance(tree_.Deployed(std::string("qux") + kGuidA), "qux", "deleted", 1000);
  std::ofstream(tree_.Deployed(std::string("qux") + kGuidA + "/service_deleted.txt"));
  // A directory with nothing but a description of type Zorv_REST. It must not be registered, and
  // it must not turn the whole start into an error either: status.code stays 0 below.
  std::filesystem::create_directories(tree_.Deployed(std::string("bad") + kGuidA));
  std::ofstream(tree_.Deployed(std::string("bad") + kGuidA + "/WebService.ini"))
      << "[Service]\nServiceName=bad\nServiceType=Zorv_REST\n";
  // Stray files in the temporary and install folders. Both folders are expected to be empty after
  // the start.
  std::ofstream(tree_.Temp("leftover.tmp"));
  std::ofstream(tree_.Install("partial.tmp"));

  StatusChain status;
  manager_.Initialize(status);
  ASSERT_EQ(status.code, 0);
  struct Row {
    const char* service;
    const char* answer;
  } rows[] = {
      {"foo", "new"},    {"foobar", "fb"},     {"bar", "first"},
      {"baz", "marked"}, {"qux", "not found"}, {"bad", "not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.service);
    EXPECT_EQ(CallVersion(manager_, row.service), row.answer);
  }
  EXPECT_EQ(State(L"foo"), kStateStarted);
  EXPECT_FALSE(std::filesystem::exists(tree_.Deployed(std::string("qux") + kGuidA)));
  EXPECT_FALSE(std::filesystem::exists(tree_.Deployed(std::string("bar") + kGuidB)));
  EXPECT_FALSE(std::filesystem::exists(tree_.Deployed(std::string("baz") + kGuidA)));
  // Covers the three dropped packages as well as partial.tmp: none may remain in the install
  // folder.
  EXPECT_TRUE(ServicesTree::Names(tree_.Install()).empty());
  EXPECT_TRUE(ServicesTree::Names(tree_.Temp()).empty());
}

// The system service KRWSSslAdmin is registered and started only when the host's web server
// configuration has the LoadModule line for sslInit. Every row gets a new tree and registry, so no
// configuration carries over.
TEST(SystemRoot, TheSslAdministrationServiceNeedsTheSslModule) {
  struct Row {
    const char* name;
    const char* hostIni;
    const char* confName;
    const char* conf;
    ServiceState expected;
  } rows[] = {
      {"no configuration file", "", nullptr, nullptr, kStateInvalid},
      {"no ssl line", "", "hjwebserver.conf", "Listen 8080\n", kStateInvalid},
      {"ssl module", "", "hjwebserver.conf", "Listen 8080\nLoadModule sslInit libsslInitModule\n",
       kStateStarted},
      {"named file", "[Korlan]\nWebServer.ConfigFile=other.conf\n", "other.conf",
       "LoadModule sslInit libsslInitModule\n", kStateStarted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ServicesTree tree;
    tree.WriteServiceDirectory(tree.System("KRWSSslAdmin"), ServiceLayout{"KRWSSslAdmin"});
    tree.WriteHostIni(row.hostIni);
    // A null confName writes no configuration file at all. In the last row the host settings name
    // other.conf, and that is the only file written, so the setting has to be followed.
    if (row.confName != nullptr) tree.WriteHostFile(row.confName, row.conf);
    ServiceManager manager;
    StatusChain status;
    manager.Initialize(status);
    // Leaving the service out is not an error. The code is checked before the lookup below, which
    // uses the same chain.
    EXPECT_EQ(status.code, 0);
    WebService* service = manager.GetWebServiceByName(L"KRWSSslAdmin", status);
    EXPECT_EQ(service != nullptr ? service->getServiceState() : kStateInvalid, row.expected);
  }
}

// All rows use the same manager_, so each load must also replace what the row before left: after
// "id" and "se:cret" the next row expects empty credentials, and after a window of 30 the next
// expects 15 again.
TEST_F(StartupTest, ReadsTheApiKeySettingsOfTheHostProgram) {
  struct Row {
    const char* name;
    const char* hostIni;
    const char* accessId;
    const char* secretKey;
    int32_t window;
  } rows[] = {
      {"no file", nullptr, "", "", 15},
      {"no key", "[Korlan]\nother=1\n", "", "", 15},
      {"no colon", "[Korlan]\nwebservices.SecurityAPIKey=abcdef\n", "", "", 15},
      {"split at the first colon", "[Korlan]\nwebservices.SecurityAPIKey=id:se:cret\n", "id",
       "se:cret", 15},
      {"window", "[Korlan]\nwebservices.ValidTimestampWindow=30\n", "", "", 30},
      {"window not a number", "[Korlan]\nwebservices.ValidTimestampWindow=soon\n", "", "", 15},
      {"window with a tail", "[Korlan]\nwebservices.ValidTimestampWindow=30s\n", "", "", 15},
      {"window too large", "[Korlan]\nwebservices.ValidTimestampWindow=99999999999\n", "", "", 15},
      // Reading stops: no credentials, and the start goes on.
      {"file that cannot be read", "\xFF\xFE[Korlan]\nwebservices.SecurityAPIKey=id:key\n", "", "",
       15},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the file of the row before, so that a null hostIni really means no file. Removing a
    // file that does not exist is no error here.
    std::filesystem::remove(tree_.Scratch().Path("host/hjhost.ini"));
    if (row.hostIni != nullptr) tree_.WriteHostIni(row.hostIni);
    StatusChain status;
    manager_.LoadIniTokens(status);
    EXPECT_EQ(status.code, 0);
    const ApiKeySettings settings = manager_.getApiKeySettings();
    EXPECT_TRUE(settings.accessId.Compare(WString(row.accessId)) == 0);
    EXPECT_TRUE(settings.secretKey.Compare(WString(row.secretKey)) == 0);
    EXPECT_EQ(settings.validTimestampWindowMinutes, row.window);
  }
}

TEST_F(StartupTest, CommandsOnAnUnknownServiceSay67001) {
  StatusChain status;
  manager_.Initialize(status);
  ASSERT_EQ(status.code, 0);
  using Command = void (ServiceManager::*)(const WString&, StatusChain&);
  const Command commands[] = {
      &ServiceManager::StartWebService,           &ServiceManager::PauseRequestWebService,
      &ServiceManager::ResumeWebService,          &ServiceManager::ShutdownWebService,
      &ServiceManager::ResetStatisticsWebService,
  };
  for (const Command command : commands) {
    // A new chain for each command, so the error of one cannot be taken for the answer of the
    // next.
    StatusChain own;
    (manager_.*command)(L"nosuch", own);
    EXPECT_EQ(own.code, -67001);
  }
}

// The same service name under two roots: pausing it in the system root leaves it started, while a
// deployed package of that name goes to kStateStopping like other services.
TEST(SystemRoot, OnlyTheSystemAdministrationServiceOfItIsNeverPaused) {
  struct Row {
    const char* name;
    bool inSystemRoot;
    ServiceState afterPause;
  } rows[] = {
      {"system root", true, kStateStarted},
      {"user package of that name", false, kStateStopping},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ServicesTree tree;
    const std::string directory = row.inSystemRoot
                                      ? tree.System("VURIDizUdeva")
                                      : tree.Deployed(std::string("VURIDizUdeva") + kGuidA);
    tree.WriteServiceDirectory(directory, ServiceLayout{"VURIDizUdeva"});
    ServiceManager manager;
    StatusChain status;
    manager.Initialize(status);
    manager.PauseRequestWebService(L"VURIDizUdeva", status);
    // The pause that has no effect is not reported as an error either.
    EXPECT_EQ(status.code, 0);
    WebService* service = manager.GetWebServiceByName(L"VURIDizUdeva", status);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->getServiceState(), row.afterPause);
  }
}

// Every event as a line, in the order it came.
class RecordingEvents : public ServiceStatusEvents {
 public:
  void EventServiceLoaded(WebService& service) override {
    lines.push_back("Loaded(" + std::string(hj::brx::NString(service.getServiceName()).c_str()) +
                    ")");
  }
  void EventServiceResumed(uint32_t handle) override { Add("Resumed", handle); }
  void EventServicePaused(uint32_t handle) override { Add("Paused", handle); }
  void EventServiceStopped(uint32_t handle) override { Add("Stopped", handle); }
  void EventWebServiceHandlerStart() override { lines.push_back("HandlerStart"); }
  void EventWebServiceHandlerStop() override { lines.push_back("HandlerStop"); }
  void EventServiceUnloaded(uint32_t handle) override { Add("Unloaded", handle); }
  void EventServiceResetStatistics(uint32_t handle) override { Add("ResetStatistics", handle); }

  // Filled without a lock, so events must arrive one at a time and the vector may be read only
  // when no more can come.
  std::vector<std::string> lines;

 private:
  void Add(const char* event, uint32_t handle) {
    lines.push_back(std::string(event) + "(" + std::to_string(handle) + ")");
  }
};

TEST(ServiceManagerEvents, FromTheHandlerStartToItsStop) {
  ServicesTree tree;
  tree.DropPackage("a.krws", ServiceLayout{"a"});
  // Declared outside the inner block because the manager keeps reporting from its destructor:
  // Paused, Unloaded and HandlerStop arrive only when the block ends.
  RecordingEvents events;
  {
    ServiceManager manager;
    // Must come before Initialize, or HandlerStart, Loaded and Resumed would be missed.
    manager.setStatusEvents(&events);
    StatusChain status;
    manager.Initialize(status);
    // The service is named "a", so the lookup must ignore case. This call and the one for all
    // services each add one ResetStatistics(2990).
    manager.ResetStatisticsWebService(L"A", status);
    manager.ResetStatisticsWebServices(status);
    EXPECT_EQ(status.code, 0);
  }
  EXPECT_EQ(events.lines,
            (std::vector<std::string>{"HandlerStart", "Loaded(a)", "Resumed(2990)",
                                      "ResetStatistics(2990)", "ResetStatistics(2990)",
                                      "Paused(2990)", "Unloaded(2990)", "HandlerStop"}));
}

// The option is 64 bits wide, which keeps -1 apart from 0xFFFFFFFF. The first gives a budget of 0,
// the second falls back to 15000, and 0xFFFFFFFE is still taken as it is.
TEST(ShutdownTimeout, NeverBecomesAnEndlessWait) {
  struct Row {
    int64_t option;
    uint32_t budget;
  } rows[] = {{-1, 0}, {0, 0}, {500, 500}, {0xFFFFFFFFll, 15000}, {0xFFFFFFFEll, 0xFFFFFFFEu}};
  ServicesTree tree;
  ServiceManager manager;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.option);
    manager.SetShutdownTimeout(row.option);
    EXPECT_EQ(manager.getShutdownTimeout(), row.budget);
  }
}

}  // namespace
}  // namespace tarvel::testing
