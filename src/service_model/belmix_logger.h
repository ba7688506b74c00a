// The service model's trace logger "belmix" and the tags of its classes. The
// module's start-up creates the logger and its release destroys it; before
// and after, Logger() is null and tracing through it writes nothing. Safe to
// read from any thread.
#pragma once

#include <cstdint>

#include "traceengine/my_trace_logger.h"

namespace belmix {

inline hj::traceengine::ModuleLogger g_logger;  // g_logger.Create("belmix") at start
inline const hj::traceengine::MyTraceLogger* Logger() { return g_logger.Get(); }

constexpr std::uint32_t kTagTavInfo = 2;
constexpr std::uint32_t kTagTerminalParam = 4;
constexpr std::uint32_t kTagScalarParameter = 6;
constexpr std::uint32_t kTagClusterParameter = 8;
constexpr std::uint32_t kTagStringParameter = 10;
constexpr std::uint32_t kTagArrayParameter = 12;
constexpr std::uint32_t kTagParameter = 16;
constexpr std::uint32_t kTagTimestampParameter = 39;
constexpr std::uint32_t kTagWaveformParameter = 41;
constexpr std::uint32_t kTagEscaping = 37;  // the XML escape operations

// Routing grammars: each parser's "In"/"Out" and the line with its result.
constexpr std::uint32_t kTagRoutingTemplateElement = 21;
constexpr std::uint32_t kTagRoutingTemplateResult = 22;
constexpr std::uint32_t kTagRoutingTemplateParser = 23;
constexpr std::uint32_t kTagDefaultStringResult = 24;
constexpr std::uint32_t kTagDefaultStringParser = 25;
constexpr std::uint32_t kTagRequestPathResult = 34;
constexpr std::uint32_t kTagRequestTimeURLParser = 35;

// Package extraction: "In"/"Out" of Unzipper, the lines of its steps and
// entries, and those of the package and its folders; and the probe of the web
// server's configuration for SSL.
constexpr std::uint32_t kTagUnzipSteps = 17;
constexpr std::uint32_t kTagUnzipPackage = 18;
constexpr std::uint32_t kTagUnzipper = 19;
constexpr std::uint32_t kTagSslProbe = 42;

}  // namespace belmix
