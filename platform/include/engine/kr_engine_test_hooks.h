/* Test-only exports of the stand-in run-time engine: counters that let tests
 * see engine starts and stops, runs, aborts and leaked ids or handles, and a
 * failure injector. Reach them with dlsym on the engine module. Counters
 * count from the module's load; "live" values are current. */
#ifndef KR_ENGINE_TEST_HOOKS_H
#define KR_ENGINE_TEST_HOOKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KREngineStatsForTest {
  int32_t tableVersion; /* as read from the version file */
  int32_t liveStarts;   /* starts not yet stopped */
  int64_t starts, secondStarts, stops;
  int64_t badTokens; /* second starts or stops with an unknown token */
  int64_t liveAppIds, liveContexts, liveTavRefs, liveProjects, liveProjectItems;
  int64_t liveHandles; /* string and array handles */
  int64_t livePaths;
  int64_t badFrees;     /* disposals of something that is not a live handle or path */
  int64_t tavFileLoads; /* Tav files read and parsed */
  int64_t opens, opensWithPassword;
  int64_t runsStarted, runsInProgress, runsAborted;
  int64_t abortRequests; /* method 1004 calls */
  int32_t lastOpenAppPort, lastOpenAppTimeout;
  uint32_t lastContextFlags; /* flags of the last method 2069 */
  int32_t reserved;
  char lastContextName[128];
  char lastContextSecondText[260];
} KREngineStatsForTest;

typedef void (*KRGetStatsForTestFn)(KREngineStatsForTest* out);
/* Blocks until at least `runs` runs are in progress or timeoutMs passed;
 * answers 1 when they are. */
typedef int32_t (*KRWaitRunningForTestFn)(int32_t runs, int32_t timeoutMs);
/* The next `skip` Tav opens go ahead; the `count` opens after them fail
 * with `code`. Opens with an unknown application id do not count. */
typedef void (*KRInjectOpenFailureForTestFn)(int32_t skip, int32_t count, int32_t code);

#define KR_EXPORT_GET_STATS_FOR_TEST "KRGetStatsForTest"
#define KR_EXPORT_WAIT_RUNNING_FOR_TEST "KRWaitRunningForTest"
#define KR_EXPORT_INJECT_OPEN_FAILURE_FOR_TEST "KRInjectOpenFailureForTest"

#ifdef __cplusplus
}
#endif

#endif /* KR_ENGINE_TEST_HOOKS_H */
