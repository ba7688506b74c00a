// The runtime's trace logger "tarvel". The runtime's start-up creates it and
// its release destroys it; before and after, Logger() is null and tracing
// through it writes nothing. Safe to read from any thread.
#pragma once

#include <cstdint>

#include "hj/brx/named_id.h"
#include "traceengine/my_trace_logger.h"

namespace tarvel {

inline hj::traceengine::ModuleLogger g_logger;  // g_logger.Create("tarvel") at start
inline const hj::traceengine::MyTraceLogger* Logger() { return g_logger.Get(); }

// The logger's tags, one table for the whole runtime. A class traces "In" and
// "Out" under its own tag and its detail lines under its detail tag. Two ids
// carry two meanings each: 19 (the engine's version and path; a service's
// description and matching) and 26 (an auxiliary Tav thread that stopped; the
// administration thread's detail lines). 7 is the details of a Tav call, 65
// the administration thread's periodic work (its queue wait, housekeeping and
// the clean-ups of the install folder).
#define TARVEL_TRACE_TAGS(X)                        \
  X(std::uint32_t, kTagApplicationServerDetails, 1) \
  X(std::uint32_t, kTagApplicationServer, 2)        \
  X(std::uint32_t, kTagApplicationDetails, 3)       \
  X(std::uint32_t, kTagApplication, 4)              \
  X(std::uint32_t, kTagTavCache, 5)                 \
  X(std::uint32_t, kTagInstanceManager, 6)          \
  X(std::uint32_t, kTagTavCallDetails, 7)           \
  X(std::uint32_t, kTagInputCopySteps, 8)           \
  X(std::uint32_t, kTagTavInstance, 9)              \
  X(std::uint32_t, kTagStatusDetail, 10)            \
  X(std::uint32_t, kTagStatusManager, 11)           \
  X(std::uint32_t, kTagHandlerService, 15)          \
  X(std::uint32_t, kTagStaticDocument, 16)          \
  X(std::uint32_t, kTagRequestFacade, 17)           \
  X(std::uint32_t, kTagEngineVersion, 19)           \
  X(std::uint32_t, kTagWebService, 19)              \
  X(std::uint32_t, kTagSessionManager, 21)          \
  X(std::uint32_t, kTagRequestApi, 23)              \
  X(std::uint32_t, kTagUploads, 24)                 \
  X(std::uint32_t, kTagRequestHandler, 25)          \
  X(std::uint32_t, kTagAuxTavThreadStopped, 26)     \
  X(std::uint32_t, kTagSysAdminThreadDetails, 26)   \
  X(std::uint32_t, kTagSysAdminThread, 27)          \
  X(std::uint32_t, kTagSysAdminMsg, 29)             \
  X(std::uint32_t, kTagSysAdminManager, 31)         \
  X(std::uint32_t, kTagSysAdminQueue, 33)           \
  X(std::uint32_t, kTagServiceLoading, 34)          \
  X(std::uint32_t, kTagServiceManagerDetails, 35)   \
  X(std::uint32_t, kTagServiceManager, 36)          \
  X(std::uint32_t, kTagURLRouter, 38)               \
  X(std::uint32_t, kTagRoutingTemplate, 40)         \
  X(std::uint32_t, kTagStaticHandler, 42)           \
  X(std::uint32_t, kTagAuxTavThreadDetails, 43)     \
  X(std::uint32_t, kTagAuxTavThread, 44)            \
  X(std::uint32_t, kTagAuxTavInstance, 46)          \
  X(std::uint32_t, kTagDllContainerDetails, 47)     \
  X(std::uint32_t, kTagDllContainer, 48)            \
  X(std::uint32_t, kTagServiceEntryDetail, 49)      \
  X(std::uint32_t, kTagServiceEntry, 50)            \
  X(std::uint32_t, kTagTavEntryDetail, 51)          \
  X(std::uint32_t, kTagTavEntry, 52)                \
  X(std::uint32_t, kTagCRequestApi, 54)             \
  X(std::uint32_t, kTagKeyValuePairList, 58)        \
  X(std::uint32_t, kTagVirtualHosts, 60)            \
  X(std::uint32_t, kTagUploadedFilesList, 62)       \
  X(std::uint32_t, kTagHousekeeping, 65)

TARVEL_TRACE_TAGS(HJ_NAMED_ID_CONSTANT)
inline constexpr hj::brx::NamedId kTraceTags[] = {TARVEL_TRACE_TAGS(HJ_NAMED_ID_ROW)};

}  // namespace tarvel
