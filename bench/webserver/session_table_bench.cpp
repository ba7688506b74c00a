// A session made on a host whose session table is full: the longest idle
// session nobody holds goes, the new one is made and its request lets go.
#include <benchmark/benchmark.h>

#include "session_table.h"

namespace {

const MaRequest* const kRequest = reinterpret_cast<const MaRequest*>(0x10);
constexpr int kTimeoutSeconds = 86400;  // no session times out during a run
constexpr MprTime kPastRetiredGraceMs = 20000;

void BM_CreateSessionInFullTable(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  webserver::SessionTable table(size, kTimeoutSeconds);
  MprTime now = 0;
  for (int n = 0; n < size; ++n)
    table.release(table.create(kTimeoutSeconds, ++now, kRequest), kRequest);
  for (auto _ : state) {
    MaSession* session = table.create(kTimeoutSeconds, ++now, kRequest);
    if (session == nullptr) {
      state.SkipWithError("no session was made");
      break;
    }
    table.release(session, kRequest);
    if ((now & 4095) == 0) {  // the evicted sessions' memory goes, as the host's sweeper does it
      state.PauseTiming();
      table.sweep(now + kPastRetiredGraceMs);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_CreateSessionInFullTable)->Arg(128)->Arg(10000);

}  // namespace
