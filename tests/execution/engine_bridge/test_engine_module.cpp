// Libraries that stand where an engine library is looked for. Built twice:
// without SERVER_FUNCS_ONLY it exports nothing an engine offers; with it, it
// hands out a minimal table through the second table export only, and
// counts the starts and stops it receives.
#include <cstdint>

#include "engine/kr_cint_table.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef SERVER_FUNCS_ONLY

namespace {

int64_t starts = 0;
int64_t stops = 0;

int32_t Start(uint64_t* token, int32_t, int32_t) {
  *token = 77;
  ++starts;
  return 0;
}
int32_t SecondStart(uint64_t) { return 0; }
int32_t Stop(uint64_t token) {
  if (token == 77) ++stops;
  return 0;
}

KRCIntTable MakeTable() {
  KRCIntTable table{};
  table.versionWord = 31;
  table.start = Start;
  table.secondStart = SecondStart;
  table.stop = Stop;
  return table;
}

const KRCIntTable kTable = MakeTable();

}  // namespace

TEST_EXPORT const KRCIntTable* GetCIntTavServerFuncs(void) { return &kTable; }
TEST_EXPORT int64_t TestEngineStartsForTest(void) { return starts; }
TEST_EXPORT int64_t TestEngineStopsForTest(void) { return stops; }

#else

TEST_EXPORT int32_t NotAnEngineForTest(void) { return 1; }

#endif
