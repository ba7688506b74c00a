// Test-only exports of the trace-engine stand-in. Tests look them up with dlsym
// in the library the logger loaded (typed with decltype of these declarations)
// and never link them; the system never calls them. Each takes the engine's
// lock, so tests may call them while other threads trace.
#pragma once

#include <cstdint>

#include "hj_traceengine/i_trace_engine.h"

extern "C" {

// Replaces the settings read from the environment at the first GetInterface:
// the configuration folder (null: the library's own folder), the output file
// (null: "hj_traceengine.log" in the configuration folder; "" writes no file)
// and whether lines carry tag names. Forgets the lines received so far.
HJ_TRACEENGINE_API void TraceEngineConfigureForTest(const char* configurationDirectory,
                                                    const char* outputFile, bool showTagNames);

// At most count messages may be lent at once (0: GetFreeTraceMessage always
// answers null). The default is 64.
HJ_TRACEENGINE_API void TraceEngineSetPoolSizeForTest(std::uint32_t count);

// The next message lent starts with `used` set to this value, its first
// min(used, 512) text bytes filled with '.'.
HJ_TRACEENGINE_API void TraceEnginePresetUsedForTest(std::int32_t used);

// While on, GetInterface returns an object that is not an ITraceEngine.
HJ_TRACEENGINE_API void TraceEngineSetWrongKindForTest(bool wrongKind);

// The lines received since the last configuration (the most recent 4096), as
// the bytes of each message's text without a terminating zero. LineForTest
// copies at most capacity - 1 bytes and a zero and returns the line's length.
HJ_TRACEENGINE_API std::uint32_t TraceEngineLineCountForTest();
HJ_TRACEENGINE_API std::uint32_t TraceEngineLineForTest(std::uint32_t index, char* buffer,
                                                        std::uint32_t capacity);

// Lines dropped for want of a free message, and references held on the engine.
HJ_TRACEENGINE_API std::uint32_t TraceEngineDroppedCountForTest();
HJ_TRACEENGINE_API std::uint32_t TraceEngineReferenceCountForTest();

}  // extern "C"
