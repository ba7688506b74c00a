// The status manager on a service loaded through the registry over the
// stand-in engine: the registry reports the service's states to it and the
// engine bridge its Tav calls.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "execution/engine_bridge/execution_status.h"
#include "support/engine_environment.h"
#include "execution/tav_calls/tav_password.h"
#include "publishing/status_fixture.h"
#include "service_management/service_manager.h"
#include "service_management/web_service.h"
#include "service_model/values/tav_info.h"

namespace tarvel::status::testing {
namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using tarvel::testing::EngineEnvironment;

const std::wstring kMeter = kRoot + L"Meter\\";
const std::wstring kAdd = kMeter + L"Tavs\\Add\\";
const std::wstring kAddStats = kAdd + L"_TimeStats\\";
const std::wstring kTicker = kMeter + L"Tavs\\Ticker\\";

// Hands every call event on to the status manager, then counts its begins,
// so a test can wait for an auxiliary Tav that begins on its own thread.
class CallRelay : public TavCallEvents {
 public:
  // Binds to the fixture's pointer itself, not to its current value, so setting or clearing
  // target_ redirects a relay that already exists.
  explicit CallRelay(StatusManager*& target) : target_(target) {}
  void EventTavInstanceBegin(uint32_t service, const WString& tav) override {
    // Forwarding comes before counting: once WaitBegins sees a begin, the target's handler for it
    // has already returned. It also runs outside mutex_, so the manager is never called with the
    // relay's lock held.
    if (target_ != nullptr) target_->EventTavInstanceBegin(service, tav);
    std::lock_guard<std::mutex> lock(mutex_);
    ++begins_;
    changed_.notify_all();
  }
  void EventTavInstanceEnd(uint32_t service, const WString& tav,
                           hj::brx::AbsTime duration) override {
    if (target_ != nullptr) target_->EventTavInstanceEnd(service, tav, duration);
  }
  // The condition is tested before sleeping, so a begin that came before this call counts too.
  // Returns false when ten seconds pass without enough begins.
  bool WaitBegins(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return begins_ >= count; });
  }

 private:
  StatusManager*& target_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int begins_ = 0;
};

class LoadedServiceTest : public StatusFixture {
 protected:
  LoadedServiceTest() {
    // Set in the constructor, so the run-time's Path entry is in place before SetUp and before a
    // test starts the manager.
    moreRegistry_ =
        hj::support::RegistryFixture::Machine("SOFTWARE\\Veltrane\\Korlan Run-Time\\9.0") +
        "Path = sz:" + EngineEnvironment::BuiltEngines() + "/9.0\n";
  }
  void TearDown() override {
    services_.reset();  // reports the stops while the manager still exists
    // Cleared before the base class tears down, so the relay has no way left to forward a call to
    // a manager that is gone.
    target_ = nullptr;
    StatusFixture::TearDown();
  }

  std::string Directory() const { return environment_.Path("services/meter"); }

  // Copies the fixture, its marker file dated 2021-06-15, and replaces the
  // first `from` in its description with `to`.
  void CopyMeter(const std::string& from = std::string(), const std::string& to = std::string()) {
    std::filesystem::create_directories(Directory());
    // Overwriting brings back the original description, so a test that copies once per row can
    // search for the same text each time.
    std::filesystem::copy(HJ_FIXTURES_DIR "/services/meter", Directory(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    // Access and modification time, both 1623758400 seconds after the epoch, which is noon UTC on
    // 2021-06-15. At midsummer no time zone can shift the year, so a test can look for 2021 in
    // InstallTime.
    const timeval times[2] = {{1623758400, 0}, {1623758400, 0}};
    ASSERT_EQ(utimes((Directory() + "/service_installed.txt").c_str(), times), 0);
    if (from.empty()) return;
    const std::string path = Directory() + "/WebService.ini";
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    std::string description = text.str();
    const size_t at = description.find(from);
    // A failed ASSERT leaves only this helper, not the calling test. It guards against a fixture
    // whose description no longer holds the searched text, where the replacement would have no
    // position to work on.
    ASSERT_NE(at, std::string::npos) << from;
    description.replace(at, from.size(), to);
    std::ofstream(path, std::ios::trunc) << description;
  }

  // The manager (status receives its construction's code), the registry
  // reporting to it, and the service loaded, entered and started; waits
  // until its auxiliary Tav has begun.
  uint32_t LoadMeter(StatusChain& managerStatus) {
    // Must be set before the service starts: the auxiliary Tav begins on its own thread, and a
    // begin relayed to a null target would be missing from its InvokeCount.
    target_ = &Start(managerStatus);
    services_ = std::make_unique<ServiceManager>();
    // Connected before the service is created, so that the manager hears of the load and of every
    // later state.
    services_->setStatusEvents(manager_.get());
    StatusChain status;
    services_->CreateApplicationServer(TavPassword(), relay_, status);
    const std::string path = Directory();
    std::shared_ptr<WebService> service = services_->CreateWebService(
        NString(path.c_str()), NString((path + "/WebService.ini").c_str()), status);
    // 0 tells the caller that the service could not be created; nothing has been inserted or
    // started then.
    if (service == nullptr) return 0;
    services_->InsertWebService(service, status);
    service->Start(status);
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(relay_.WaitBegins(1));
    return service->getServiceHandle();
  }
  // For tests in which the manager itself must come up without an error code.
  uint32_t LoadMeter() {
    StatusChain status;
    const uint32_t handle = LoadMeter(status);
    EXPECT_EQ(status.code, 0);
    return handle;
  }

  // Runs Add through the registry, as a request does; its sum.
  double Add(int a, int b) {
    const std::string url = "/Meter/add/" + std::to_string(a) + "/" + std::to_string(b);
    StatusChain status;
    uint32_t handle = 0;
    WString name;
    ServiceType type = kServiceInvalid;
    RoutingTemplate::Type kind = RoutingTemplate::kStaticResource;
    // The caller owns the Tav info handed back. The same object is run and then holds the result,
    // so it has to live until the sum is read.
    std::unique_ptr<belmix::TavInfo> clone(services_->MatchRequestAndFindTav(
        url.c_str(), RoutingTemplate::kGet, handle, name, type, kind, status));
    // Stands for a request that matched no Tav. The tests add positive numbers, so -1 cannot pass
    // for a sum.
    if (clone == nullptr) return -1;
    services_->RunTav(handle, clone.get(), 1, status);
    EXPECT_EQ(status.code, 0);
    WString sum;
    clone->findTerminal(WString(L"sum"))->getParameter()->GetStringValue(sum, status);
    // The terminal's value is read as text, so it is parsed back into a number here.
    return std::stod(NString(sum).c_str());
  }

  // Needs Meter in the registry, so it must not be called after TakeWebService has removed the
  // service.
  WebService& Meter() {
    StatusChain status;
    return *services_->GetWebServiceByName(WString(L"Meter"), status);
  }

  // The leaf names written since the first `from` writes.
  std::vector<std::wstring> WritesSince(size_t from) const {
    const std::vector<std::wstring> all = points_.Writes();
    std::vector<std::wstring> leaves;
    for (size_t i = from; i < all.size(); ++i) {
      const std::wstring& name = all[i];
      // The searched part is six characters long, and what follows it is kept: a name ending in
      // \meter\tavs\add\isexecuting gives add\isexecuting, while \meter\state has no such part and
      // gives state. The library reports names in lower case, hence the lower-case search.
      const size_t tavs = name.find(L"\\tavs\\");
      leaves.push_back(tavs == std::wstring::npos ? name.substr(name.rfind(L'\\') + 1)
                                                  : name.substr(tavs + 6));
    }
    return leaves;
  }

  EngineEnvironment environment_;
  StatusManager* target_ = nullptr;
  CallRelay relay_{target_};
  std::unique_ptr<ServiceManager> services_;
};

TEST_F(LoadedServiceTest, EveryPointOfTheLoadedServiceInWriteOrder) {
  CopyMeter();
  LoadMeter();
  // Two root points, eight of the service, seven of Add and three of Ticker, 20 in all.
  EXPECT_EQ(points_.LivePoints(), 2u + 8u + 7u + 3u);
  EXPECT_EQ(points_.FolderAttribute(kMeter, L"SMType"), L"TT_WebService");
  EXPECT_EQ(points_.FolderAttribute(kAdd, L"SMType"), L"TT_WebServiceTav");
  EXPECT_EQ(points_.FolderAttribute(kTicker, L"SMType"), L"TT_WebServiceTav");

  const size_t before = points_.Writes().size();
  EXPECT_DOUBLE_EQ(Add(2, 3), 5.0);
  // The begin of the call writes Add's two changed values and then all eight service values; its
  // end writes IsExecuting again and the three durations. That makes 14 writes, in this order.
  EXPECT_EQ(
      WritesSince(before),
      (std::vector<std::wstring>{
          L"add\\isexecuting", L"add\\invokecount", L"directory", L"state", L"type",
          L"korlan version", L"loadtime", L"loadcount", L"installtime", L"totalinvokecount",
          L"add\\isexecuting", L"add\\_timestats\\lastinvokedurationmsec",
          L"add\\_timestats\\mininvokedurationmsec", L"add\\_timestats\\maxinvokedurationmsec"}));

  // The start callback writes every live point once, including those no event has touched yet,
  // such as Add's Type and IsCached. The values below are read after it for that reason.
  const std::vector<std::wstring> publishing = [&] {
    const size_t from = points_.Writes().size();
    points_.Run(kServerPointStartPublishing);
    return WritesSince(from);
  }();
  EXPECT_EQ(publishing.size(), 2u + 8u + 7u + 3u);
  EXPECT_EQ(points_.Text(kRoot + L"TarvelVersion"), L"1.1");
  EXPECT_EQ(points_.Text(kMeter + L"Directory"),
            std::wstring(WString(Directory().c_str()).c_str()));
  EXPECT_EQ(points_.Text(kMeter + L"State"), L"Active");
  EXPECT_EQ(points_.Text(kMeter + L"Type"), L"Zorv_REST");
  EXPECT_EQ(points_.Text(kMeter + L"Korlan Version"), L"9.0");
  EXPECT_FALSE(points_.Text(kMeter + L"LoadTime").empty());
  EXPECT_NE(points_.Text(kMeter + L"InstallTime").find(L"2021"), std::wstring::npos)
      << NString(WString(points_.Text(kMeter + L"InstallTime").c_str())).c_str();
  EXPECT_EQ(Number(kMeter + L"LoadCount"), 1.0);
  EXPECT_EQ(Number(kMeter + L"TotalInvokeCount"), 2.0);  // the Ticker's run and the call of Add
  EXPECT_EQ(points_.Text(kAdd + L"Type"), L"Web Method");
  EXPECT_FALSE(Flag(kAdd + L"IsExecuting"));
  EXPECT_EQ(Number(kAdd + L"InvokeCount"), 1.0);
  EXPECT_TRUE(Flag(kAdd + L"IsCached"));
  // A real call's duration cannot be foretold, but after a single call the last, shortest and
  // longest must be equal.
  const double last = Number(kAddStats + L"LastInvokeDurationMsec");
  EXPECT_GE(last, 0.0);
  EXPECT_EQ(Number(kAddStats + L"MinInvokeDurationMsec"), last);
  EXPECT_EQ(Number(kAddStats + L"MaxInvokeDurationMsec"), last);
  EXPECT_EQ(points_.Text(kTicker + L"Type"), L"Auxiliary");
  // The Ticker has begun and not ended, so it counts one call and still shows as executing.
  EXPECT_TRUE(Flag(kTicker + L"IsExecuting"));
  EXPECT_EQ(Number(kTicker + L"InvokeCount"), 1.0);
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(LoadedServiceTest, StatesOfTheServiceReachItsEntry) {
  CopyMeter();
  LoadMeter();
  StatusChain status;
  // The Ticker's own events publish on its thread meanwhile.
  Meter().PauseRequest(status);
  EXPECT_EQ(points_.TextSoon(kMeter + L"State", L"Paused"), L"Paused");
  Meter().Resume(status);
  EXPECT_EQ(points_.TextSoon(kMeter + L"State", L"Active"), L"Active");
  Meter().StopRequest(status);
  // A stop request shows the same text as a pause. The Resume before it matters: without Active in
  // between, this check would pass on the old value.
  EXPECT_EQ(points_.TextSoon(kMeter + L"State", L"Paused"), L"Paused");
  ASSERT_TRUE(Meter().WaitOnNoActiveThreads(10000));
  // The returned service is released at once, so the count below sees what is left after it has
  // gone.
  services_->TakeWebService(WString(L"Meter"), status).reset();
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(points_.LivePoints(), 2u);  // the stopped service's points are gone
}

// Each case publishes less, or nothing, and the service answers as before.
TEST_F(LoadedServiceTest, LessPublishingLeavesTheServiceAnswering) {
  const struct {
    const char* name;
    std::string folder;      // the maker's shared folder
    const wchar_t* refuse;   // a point the library refuses, or null
    const char* statistics;  // the PublishStatistics value
    int managerCode;         // of the manager's construction
    uint32_t livePoints;     // after the load and the call
  } rows[] = {
      {"no library", scratch_.Path("nowhere"), nullptr, "TRUE", kStatusPointException, 0},
      {"library without the export", ServerPointNoExportFolder(), nullptr, "TRUE",
       kStatusPointException, 0},
      {"refused point name", ServerPointFolder(), L"tavs\\add\\iscached", "TRUE", 0, 2},
      {"no statistics", ServerPointFolder(), nullptr, "FALSE", 0, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The folder and the refused name must be set before LoadMeter, which constructs the manager
    // and loads the service.
    UseSharedFolder(row.folder);
    points_.FailCreate(row.refuse);
    CopyMeter("PublishStatistics=TRUE", std::string("PublishStatistics=") + row.statistics);
    StatusChain managerStatus;
    ASSERT_NE(LoadMeter(managerStatus), 0u);
    EXPECT_EQ(managerStatus.code, row.managerCode);
    EXPECT_DOUBLE_EQ(Add(20, 22), 42.0);
    // Without a usable library there are no points at all. Otherwise the two root points stay, and
    // one refused Tav point costs the service all of its own, so State is absent in every row.
    EXPECT_EQ(points_.LivePoints(), row.livePoints);
    EXPECT_EQ(points_.Count(kMeter + L"State"), 0u);
    // Same order as TearDown: the services report their stops first, then the relay is cut off,
    // then the manager goes. Only after that is the refusal lifted for the next row.
    services_.reset();
    target_ = nullptr;
    manager_.reset();
    points_.FailCreate(nullptr);
  }
}

}  // namespace
}  // namespace tarvel::status::testing
