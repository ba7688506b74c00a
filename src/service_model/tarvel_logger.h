// The runtime's trace logger "tarvel". The runtime's start-up creates it and
// its release destroys it; before and after, Logger() is null and tracing
// through it writes nothing. Safe to read from any thread.
#pragma once

#include "traceengine/my_trace_logger.h"

namespace tarvel {

inline hj::traceengine::ModuleLogger g_logger;  // g_logger.Create("tarvel") at start
inline const hj::traceengine::MyTraceLogger* Logger() { return g_logger.Get(); }

}  // namespace tarvel
