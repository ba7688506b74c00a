// What status publishing adds to a Tav call: the same calls with the begin and
// end events going to a status manager over the server-point stand-in, and
// going nowhere. With eight threads, the calls of one service share the status
// manager's data lock.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "execution/tav_bench_service.h"
#include "publishing/status_manager.h"

namespace {

using bench::Service;

Service& Unpublished() {
  static Service* service = new Service();  // lives to the end of the process
  return *service;
}

tarvel::TavCallEvents* MakeStatusManager() {
  hj::brx::StatusChain status;
  auto* manager = new tarvel::StatusManager(status);  // lives to the end of the process
  if (!status.IsOk()) {
    std::fprintf(stderr, "status manager failed: %d\n", status.code);
    std::abort();
  }
  manager->EventWebServiceHandlerStart();
  tarvel::status::ServiceSnapshot service;
  service.handle = bench::kService;
  service.name = hj::brx::WString(L"Bench");
  service.type = hj::brx::WString(L"Zorv_REST");
  service.tavs = {{hj::brx::WString(L"Add4"), belmix::MethodKind::WebMethod, true},
                  {hj::brx::WString(L"Busy"), belmix::MethodKind::WebMethod, true}};
  manager->EventServiceLoaded(service);
  return manager;
}

Service& Published() {
  static Service* service = new Service(
      "[HKEY_LOCAL_MACHINE\\Software\\Veltrane\\Common\\Installer]\nHJSHAREDDIR64 = sz:" SERVER_POINTS_DIR "\n",
      MakeStatusManager);
  return *service;
}

void BM_TavCallPublishingOff(benchmark::State& state) { bench::CallTav(state, Unpublished(), *Unpublished().add4); }
BENCHMARK(BM_TavCallPublishingOff)->Threads(1)->Threads(8)->UseRealTime();

void BM_TavCallPublishingOn(benchmark::State& state) { bench::CallTav(state, Published(), *Published().add4); }
BENCHMARK(BM_TavCallPublishingOn)->Threads(1)->Threads(8)->UseRealTime();

void BM_BusyTavCallPublishingOn(benchmark::State& state) { bench::CallTav(state, Published(), *Published().busy); }
BENCHMARK(BM_BusyTavCallPublishingOn)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
