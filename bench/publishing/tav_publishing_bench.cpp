// What status publishing adds to a Tav call: the same calls with the begin and
// end events going to a status manager over the server-point stand-in, and
// going nowhere. With eight threads, the calls of one service share the status
// manager's data lock. The longest single event while twelve threads report
// calls of one Tav shows how long one call may be held writing others' points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "execution/tav_bench_service.h"
#include "publishing/status_manager.h"

namespace {

using bench::Service;

Service& Unpublished() {
  static Service* service = new Service();  // lives to the end of the process
  return *service;
}

tarvel::StatusManager* g_manager = nullptr;

tarvel::TavCallEvents* MakeStatusManager() {
  hj::brx::StatusChain status;
  auto* manager = new tarvel::StatusManager(status);  // lives to the end of the process
  g_manager = manager;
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
      "[HKEY_LOCAL_MACHINE\\Software\\Veltrane\\Common\\Installer]\nHJSHAREDDIR64 = sz:" SERVER_POINTS_DIR
      "\n",
      MakeStatusManager);
  return *service;
}

void BM_TavCallPublishingOff(benchmark::State& state) {
  bench::CallTav(state, Unpublished(), *Unpublished().add4);
}
BENCHMARK(BM_TavCallPublishingOff)->Threads(1)->Threads(8)->UseRealTime();

void BM_TavCallPublishingOn(benchmark::State& state) {
  bench::CallTav(state, Published(), *Published().add4);
}
BENCHMARK(BM_TavCallPublishingOn)->Threads(1)->Threads(8)->UseRealTime();

void BM_BusyTavCallPublishingOn(benchmark::State& state) {
  bench::CallTav(state, Published(), *Published().busy);
}
BENCHMARK(BM_BusyTavCallPublishingOn)->Threads(1)->Threads(8)->UseRealTime();

// Thread CPU time, in nanoseconds: what an event itself worked, without the
// time a loaded machine kept it off the processor.
int64_t ThreadCpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void RaiseTo(std::atomic<int64_t>& longest, int64_t value) {
  for (int64_t seen = longest.load();
       value > seen && !longest.compare_exchange_weak(seen, value);) {
  }
}

// Each of twelve threads reports the begin and end of many calls of one Tav
// straight to the status manager; the counters give the longest single event,
// in real time and in the thread's CPU time, and the mean.
void BM_LongestEventUnderTwelveCallers(benchmark::State& state) {
  Published();
  constexpr int kThreads = 12;
  constexpr int kCalls = 20000;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    std::atomic<int64_t> longest{0}, longestCpu{0}, total{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
      callers.emplace_back([&] {
        const hj::brx::WString tav(L"Add4");
        int64_t mine = 0, mineCpu = 0, sum = 0;
        auto timed = [&](auto&& event) {
          const Clock::time_point begin = Clock::now();
          const int64_t cpu = ThreadCpuNanoseconds();
          event();
          mineCpu = std::max(mineCpu, ThreadCpuNanoseconds() - cpu);
          const int64_t took =
              std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin).count();
          mine = std::max(mine, took);
          sum += took;
        };
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < kCalls; ++i) {
          timed([&] { g_manager->EventTavInstanceBegin(bench::kService, tav); });
          timed([&] { g_manager->EventTavInstanceEnd(bench::kService, tav, hj::brx::AbsTime()); });
        }
        total.fetch_add(sum);
        RaiseTo(longest, mine);
        RaiseTo(longestCpu, mineCpu);
      });
    }
    go.store(true);
    for (std::thread& caller : callers) caller.join();
    state.counters["longest_event_us"] = static_cast<double>(longest.load()) / 1000.0;
    state.counters["longest_event_cpu_us"] = static_cast<double>(longestCpu.load()) / 1000.0;
    state.counters["mean_event_us"] =
        static_cast<double>(total.load()) / 1000.0 / (2.0 * kThreads * kCalls);
  }
}
BENCHMARK(BM_LongestEventUnderTwelveCallers)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
