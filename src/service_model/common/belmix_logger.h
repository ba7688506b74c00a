// The service model's trace logger "belmix" and the tags of its classes. The
// module's start-up creates the logger and its release destroys it; before
// and after, Logger() is null and tracing through it writes nothing. Safe to
// read from any thread.
#pragma once

#include <cstdint>

#include "hj/brx/named_id.h"
#include "traceengine/my_trace_logger.h"

namespace belmix {

inline hj::traceengine::ModuleLogger g_logger;  // g_logger.Create("belmix") at start
inline const hj::traceengine::MyTraceLogger* Logger() { return g_logger.Get(); }

// The logger's tags, one table for the service model and the package
// transfer: typed values and Tav descriptions; the routing grammars (each
// parser's "In"/"Out" and the line with its result); package extraction
// ("In"/"Out" of Unzipper, the lines of its steps and entries, and those of
// the package and its folders) and the probe of the web server's
// configuration for SSL; the file-transfer service and its connections.
#define BELMIX_TRACE_TAGS(X)                         \
  X(std::uint32_t, kTagTavInfo, 2)                   \
  X(std::uint32_t, kTagTerminalParam, 4)             \
  X(std::uint32_t, kTagScalarParameter, 6)           \
  X(std::uint32_t, kTagClusterParameter, 8)          \
  X(std::uint32_t, kTagStringParameter, 10)          \
  X(std::uint32_t, kTagArrayParameter, 12)           \
  X(std::uint32_t, kTagParameter, 16)                \
  X(std::uint32_t, kTagTimestampParameter, 39)       \
  X(std::uint32_t, kTagWaveformParameter, 41)        \
  X(std::uint32_t, kTagEscaping, 37)                 \
  X(std::uint32_t, kTagRoutingTemplateElement, 21)   \
  X(std::uint32_t, kTagRoutingTemplateResult, 22)    \
  X(std::uint32_t, kTagRoutingTemplateParser, 23)    \
  X(std::uint32_t, kTagDefaultStringResult, 24)      \
  X(std::uint32_t, kTagDefaultStringParser, 25)      \
  X(std::uint32_t, kTagRequestPathResult, 34)        \
  X(std::uint32_t, kTagRequestTimeURLParser, 35)     \
  X(std::uint32_t, kTagUnzipSteps, 17)               \
  X(std::uint32_t, kTagUnzipPackage, 18)             \
  X(std::uint32_t, kTagUnzipper, 19)                 \
  X(std::uint32_t, kTagSslProbe, 42)                 \
  X(std::uint32_t, kTagReceiverServiceDetail, 26)    \
  X(std::uint32_t, kTagReceiverService, 27)          \
  X(std::uint32_t, kTagReceiverConnectionDetail, 28) \
  X(std::uint32_t, kTagReceiverConnection, 29)

BELMIX_TRACE_TAGS(HJ_NAMED_ID_CONSTANT)
inline constexpr hj::brx::NamedId kTraceTags[] = {BELMIX_TRACE_TAGS(HJ_NAMED_ID_ROW)};

}  // namespace belmix
