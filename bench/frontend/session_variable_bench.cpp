// A session variable written and read back through the request API's C
// exports, on a live request with a session under the quota.
#include <benchmark/benchmark.h>

#include <memory>

#include "frontend/common/frontend_runtime.h"
#include "frontend/handlers/live_handler.h"
#include "frontend/request_api/request_api.h"
#include "frontend/sessions/session_manager.h"
#include "webserver/ma_for_test.h"

namespace {

// Sets up a host, a request and a session manager by hand, registers the request under an id, and
// lets the C exports find it by that id. The session must be created before the loop, which then
// writes and reads one variable in it.
constexpr uint32_t kRequestId = 77;

void SessionVariableWriteAndRead(benchmark::State& state) {
  std::unique_ptr<MaHost> host = MakeHostForTest();
  MaRequestForTest request(host.get(), "GET", "/svc/run");
  tarvel::SessionManager sessions(500, 128, 300);
  tarvel::GetFrontendRuntime().sessionManager = &sessions;
  const tarvel::testing::LiveHandler live(kRequestId, request.request());
  uint32_t length = 0;
  CreateSession_C_REST_HJ_KRWS_(kRequestId, 60000, &length, nullptr);
  char value[16];
  uint32_t written = 0;
  for (auto _ : state) {
    int32_t status = WriteSessionVariable_C_REST_HJ_KRWS_(kRequestId, "user", "alice", &written);
    // Passed by address to the read, so it is set back to the buffer's 16 bytes each time.
    length = sizeof value;
    status |= ReadSessionVariable_C_REST_HJ_KRWS_(kRequestId, "user", value, &length);
    if (status != 0 || written != 1) state.SkipWithError("the session variable did not round-trip");
    benchmark::DoNotOptimize(value);
  }
  // Clears the global pointer to sessions, a local that dies when this function returns.
  tarvel::GetFrontendRuntime() = tarvel::FrontendRuntime();
}
BENCHMARK(SessionVariableWriteAndRead);

}  // namespace
