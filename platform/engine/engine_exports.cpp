// The module's exports: the two functions that hand out the C-interface
// table (built once, at the version of the version file) and the test-only
// hooks. Everything else in the module is hidden.
#include <chrono>
#include <mutex>

#include "engine.h"
#include "engine/kr_cint_table.h"
#include "engine/kr_engine_test_hooks.h"
#include "entries.h"

#define KR_ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

namespace krengine {
namespace {

const KRCIntTable* Table() {
  static KRCIntTable table{};
  static std::once_flag built;
  const EngineConfig& config = Engine::Instance().Config();
  std::call_once(built, [&config] {
    const int32_t version = config.tableVersion;
    table.versionWord = static_cast<uint32_t>(version);
    FillEngineEntries(table, version);
    FillTavEntries(table, version);
    FillDataEntries(table, version);
    FillProjectEntries(table, version);
  });
  return config.nullTable ? nullptr : &table;
}

}  // namespace
}  // namespace krengine

KR_ENGINE_EXPORT const KRCIntTable* GetCInterfaceFunctionTable(void) { return krengine::Table(); }

KR_ENGINE_EXPORT const KRCIntTable* GetCIntTavServerFuncs(void) { return krengine::Table(); }

KR_ENGINE_EXPORT void KRGetStatsForTest(KREngineStatsForTest* out) {
  if (out) krengine::Engine::Instance().FillStats(out);
}

KR_ENGINE_EXPORT int32_t KRWaitRunningForTest(int32_t runs, int32_t timeoutMs) {
  return krengine::Engine::Instance().Stats().WaitRunning(runs,
                                                          std::chrono::milliseconds(timeoutMs))
             ? 1
             : 0;
}

KR_ENGINE_EXPORT void KRInjectOpenFailureForTest(int32_t skip, int32_t count, int32_t code) {
  krengine::Engine::Instance().InjectOpenFailure(skip, count, code);
}
