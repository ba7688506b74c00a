// Time from an abort request on one thread to the end of a run that waits to be
// aborted on another, for each kind of waiting step of the stand-in engine.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/engine/engine_copy.h"

namespace {

using Clock = std::chrono::steady_clock;

void AbortLatency(benchmark::State& state, const char* body) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  OpenedTav tav = engine.OpenTav(engine.OpenApp(), engine.WriteFile("w.tav", TavText(body)));
  if (tav.status != KR_OK) {
    state.SkipWithError("the Tav did not open");
    return;
  }
  for (auto _ : state) {
    std::atomic<Clock::rep> endedAt{0};
    std::thread runner([&] {
      char error[KR_ERROR_TEXT_SIZE] = {};
      table->tavRun(tav.id, 0, 0, error);
      endedAt = Clock::now().time_since_epoch().count();
    });
    engine.WaitRunning(1);
    const Clock::time_point abortedAt = Clock::now();
    table->tavInvokeMethod(tav.id, KR_TAV_METHOD_ABORT, 0, nullptr, nullptr);
    runner.join();
    const auto latency = Clock::time_point(Clock::duration(endedAt.load())) - abortedAt;
    state.SetIterationTime(std::chrono::duration<double>(latency).count());
  }
  table->closeTavRef(&tav.id);
}

BENCHMARK_CAPTURE(AbortLatency, wait_until_aborted, "Step wait_abort\n")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(AbortLatency, long_sleep, "Step sleep 600000\n")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(AbortLatency, loop_until_stop,
                  "Terminal 0 = in Stop : Bool\nStep loop_until_stop Stop 600000\n")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

}  // namespace
