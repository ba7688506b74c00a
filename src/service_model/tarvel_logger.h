// The runtime's trace logger "tarvel". The runtime's start-up creates it and
// its release destroys it; before and after, Logger() is null and tracing
// through it writes nothing. Safe to read from any thread.
#pragma once

#include <cstdint>

#include "traceengine/my_trace_logger.h"

namespace tarvel {

inline hj::traceengine::ModuleLogger g_logger;  // g_logger.Create("tarvel") at start
inline const hj::traceengine::MyTraceLogger* Logger() { return g_logger.Get(); }

// The logger's tags, one table for the whole runtime. A class traces "In" and
// "Out" under its own tag and its detail lines under its detail tag; some ids
// are shared by an activity (7: the details of a Tav call).
constexpr std::uint32_t kTagApplicationServer = 2;
constexpr std::uint32_t kTagApplicationServerDetails = 1;
constexpr std::uint32_t kTagApplication = 4;
constexpr std::uint32_t kTagApplicationDetails = 3;
constexpr std::uint32_t kTagEngineVersion = 19;  // the engine's version and path
constexpr std::uint32_t kTagInstanceManager = 6;
constexpr std::uint32_t kTagTavCache = 5;
constexpr std::uint32_t kTagTavCallDetails = 7;  // calls, checksums, values
constexpr std::uint32_t kTagInputCopySteps = 8;
constexpr std::uint32_t kTagTavInstance = 9;
constexpr std::uint32_t kTagAuxTavThreadStopped = 26;
constexpr std::uint32_t kTagURLRouter = 38;
constexpr std::uint32_t kTagRoutingTemplate = 40;
constexpr std::uint32_t kTagAuxTavThreadDetails = 43;
constexpr std::uint32_t kTagAuxTavThread = 44;
constexpr std::uint32_t kTagAuxTavInstance = 46;
constexpr std::uint32_t kTagDllContainerDetails = 47;
constexpr std::uint32_t kTagDllContainer = 48;

}  // namespace tarvel
