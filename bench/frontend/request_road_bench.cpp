// One GET through the request facade and the web-method handler (matched,
// inputs filled, run on the stand-in engine, rendered as JSON) without a
// socket, beside the Tav call alone and the host's own making of a test
// request; the runtime's share is the first less the other two.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "execution/tav_calls/tav_password.h"
#include "frontend/common/frontend_runtime.h"
#include "frontend/handlers/web_service_request_handler_facade.h"
#include "service_management/service_manager.h"
#include "service_management/web_service.h"
#include "support/quiet_hooks.h"
#include "webserver/ma_for_test.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A loaded service "Calc" whose GET /Calc/add/:a/:b adds two DBL values and
// answers JSON, set up once.
struct Road {
  Road() {
    char pattern[] = "/tmp/bench-road-XXXXXX";
    root = mkdtemp(pattern);
    WriteFile(root + "/registry.ini",
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\Korlan Run-Time\\9.0]\nPath = sz:" +
                  std::string(KR_ENGINE_DIR) +
                  "/9.0\n[HKEY_LOCAL_MACHINE\\Software\\Veltrane\\"
                  "Common\\Installer]\nHJPUBAPPDATADIR = sz:" +
                  root + "\n");
    setenv("HJ_REGISTRY_FILE", (root + "/registry.ini").c_str(), 1);
    manager = std::make_unique<tarvel::ServiceManager>();
    hj::brx::StatusChain status;
    manager->CreateApplicationServer(tarvel::TavPassword(), events, status);
    const std::string dir = root + "/Calc";
    const std::string tav =
        "KRTAV 1\nTerminal 0 = in a : DBL = 0\nTerminal 1 = in b : DBL = 0\nTerminal 2 = out sum : DBL\n"
        "Step add sum a b\nEnd\n";
    WriteFile(dir + "/adder.tav", tav);
    const auto crc =
        static_cast<int32_t>(crc32(0, reinterpret_cast<const Bytef*>(tav.data()), tav.size()));
    WriteFile(
        dir + "/WebService.ini",
        "[Service]\nServiceName=Calc\nServiceType=Zorv_REST\nTargetPlatform=Windows x64\nTavList=Add\n"
        "NumRoutingTemplates=1\n[Add]\nName=Add\nPath=adder.tav\nMode=WS\nChecksum=" +
            std::to_string(crc) +
            "\nAutoLoad=False\nKeepInMemory=True\nTerminalList=a:b:sum\nTerminalOutputType=JSON\n"
            "[Add_a]\nName=a\nConnPaneNum=0\nIoStatus=input\nKRTypeString=DBL\n"
            "[Add_b]\nName=b\nConnPaneNum=1\nIoStatus=input\nKRTypeString=DBL\n"
            "[Add_sum]\nName=sum\nConnPaneNum=2\nIoStatus=output\nKRTypeString=DBL\n"
            "[RoutingTemplate_1]\nTemplate=/add/:a/:b\nType=Method\nHttpMethod=GET\nTavName=Add\n");
    std::shared_ptr<tarvel::WebService> service = manager->CreateWebService(
        hj::brx::NString(dir.c_str()), hj::brx::NString((dir + "/WebService.ini").c_str()), status);
    manager->InsertWebService(service, status);
    service->Start(status);
    handle = service->getServiceHandle();
    ok = status.IsOk();
    tarvel::GetFrontendRuntime().serviceManager = manager.get();
  }
  ~Road() {
    tarvel::GetFrontendRuntime().serviceManager = nullptr;
    manager.reset();
    std::filesystem::remove_all(root);
  }

  std::string root;
  bench::QuietHooks events;  // outlives the manager
  std::unique_ptr<tarvel::ServiceManager> manager;
  std::unique_ptr<MaHost> host = MakeHostForTest();
  uint32_t handle = 0;
  bool ok = false;
};

Road& TheRoad() {
  static Road road;
  return road;
}

// The registry's match of the add request: a filled clone of the Tav.
std::unique_ptr<belmix::TavInfo> MatchAdd(Road& road, hj::brx::StatusChain& status) {
  uint32_t handle = 0;
  hj::brx::WString name;
  tarvel::ServiceType type;
  tarvel::RoutingTemplate::Type kind;
  return std::unique_ptr<belmix::TavInfo>(road.manager->MatchRequestAndFindTav(
      "/Calc/add/1.5/2", tarvel::RoutingTemplate::kGet, handle, name, type, kind, status));
}

void BM_FacadeRequest(benchmark::State& state) {
  Road& road = TheRoad();
  for (auto _ : state) {
    MaRequestForTest request(road.host.get(), "GET", "/Calc/add/1.5/2");
    tarvel::WebServiceRequestHandlerFacade facade(nullptr);
    if (facade.setup(request.request()) != 1 || facade.run(request.request()) != 1)
      state.SkipWithError("not served");
    benchmark::DoNotOptimize(request.sent().size());
  }
}
BENCHMARK(BM_FacadeRequest);

void BM_TavCallAlone(benchmark::State& state) {
  Road& road = TheRoad();
  hj::brx::StatusChain status;
  std::unique_ptr<belmix::TavInfo> clone = MatchAdd(road, status);
  if (!clone || !road.ok) state.SkipWithError("no clone");
  for (auto _ : state) {
    hj::brx::StatusChain call;
    road.manager->RunTav(road.handle, clone.get(), 1, call);
    if (call.IsError()) state.SkipWithError("call failed");
  }
}
BENCHMARK(BM_TavCallAlone);

void BM_HostTestRequest(benchmark::State& state) {
  Road& road = TheRoad();
  for (auto _ : state) {
    MaRequestForTest request(road.host.get(), "GET", "/Calc/add/1.5/2");
    benchmark::DoNotOptimize(request.request());
  }
}
BENCHMARK(BM_HostTestRequest);

// The registry's share: the match that yields a filled clone.
void BM_MatchAndClone(benchmark::State& state) {
  Road& road = TheRoad();
  for (auto _ : state) {
    hj::brx::StatusChain status;
    std::unique_ptr<belmix::TavInfo> clone = MatchAdd(road, status);
    benchmark::DoNotOptimize(clone.get());
  }
}
BENCHMARK(BM_MatchAndClone);

// The host's share: a test request answered with a short body.
void BM_HostAnswer(benchmark::State& state) {
  Road& road = TheRoad();
  for (auto _ : state) {
    MaRequestForTest request(road.host.get(), "GET", "/Calc/add/1.5/2");
    MaRequest* rq = request.request();
    rq->setResponseMimeType("application/json");
    rq->insertDataStream(rq->getDynBuf());
    rq->writeBlk(rq->getDynBuf(), "{\"sum\":3.5}", 11);
    rq->flushOutput(true, true);
    benchmark::DoNotOptimize(request.sent().size());
  }
}
BENCHMARK(BM_HostAnswer);

// The Tav call as a request makes it: on a clone of its own, made untimed.
void BM_TavCallOnFreshClone(benchmark::State& state) {
  Road& road = TheRoad();
  for (auto _ : state) {
    state.PauseTiming();
    hj::brx::StatusChain status;
    std::unique_ptr<belmix::TavInfo> clone = MatchAdd(road, status);
    state.ResumeTiming();
    road.manager->RunTav(road.handle, clone.get(), 1, status);
    if (status.IsError()) state.SkipWithError("call failed");
    state.PauseTiming();
    clone.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TavCallOnFreshClone);

}  // namespace
