// Cost of one call of a Tav with four DBL inputs and four DBL outputs that
// does one addition: through the application server (request clone, engine
// reference, checksum, copying in and out, counting), and the same engine
// work done straight on the engine's table, whose difference is what the
// runtime adds. Threads show how calls of one Tav scale.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "engine/kr_cint_table.h"
#include "execution/tav_bench_service.h"
#include "hj/brx/osdep/shared_library.h"

namespace {

using bench::Service;
using hj::brx::WString;

Service& TheService() {
  static Service* service = new Service();  // lives to the end of the process
  return *service;
}

void BM_TavCall(benchmark::State& state) {
  bench::CallTav(state, TheService(), *TheService().add4);
}
BENCHMARK(BM_TavCall)->Threads(1)->Threads(8)->UseRealTime();

// A Tav whose run does real work (2000 additions): how calls scale when the
// engine's run, not its bookkeeping, takes the time.
void BM_BusyTavCall(benchmark::State& state) {
  bench::CallTav(state, TheService(), *TheService().busy);
}
BENCHMARK(BM_BusyTavCall)->Threads(1)->Threads(8)->UseRealTime();

// The engine's own share: open a reference with its block, write the four
// inputs, prepare and run, read the four outputs, close.
void BM_EngineOnly(benchmark::State& state) {
  Service& service = TheService();
  hj::brx::osdep::SharedLibrary engine{WString(KR_ENGINE_DIR "/9.0/krrt.so")};
  auto getTable = reinterpret_cast<KRGetCIntTableFn>(engine.GetProcAddress(KR_EXPORT_TABLE, false));
  const KRCIntTable* table = getTable();
  KRRefId app = 0;
  table->openAppRef(nullptr, 3363, -1, &app, nullptr);
  double a = state.thread_index();
  for (auto _ : state) {
    KRRefId tav = 0;
    KRParamRecord* block = nullptr;
    KRTypeDesc desc = nullptr;
    table->openTavRef(app, service.tavPath.c_str(), nullptr, 0, &tav, &block, &desc, nullptr);
    for (int i = 0; i < 4; ++i) {
      block[i].flags = 0;
      const double value = a + i;
      std::memcpy(block[i].data, &value, sizeof value);
    }
    table->tavPrepareRun(tav);
    table->tavRun(tav, 0, 0, nullptr);
    double outputs[4];
    for (int i = 0; i < 4; ++i) std::memcpy(&outputs[i], block[4 + i].data, sizeof(double));
    if (outputs[0] != 2 * a + 1) state.SkipWithError("wrong result");
    benchmark::DoNotOptimize(outputs);
    table->closeTavRef(&tav);
    a += 1;
  }
  table->closeAppRef(&app);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineOnly)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
