// Status codes of service management beside those it shares with the engine
// bridge (execution/execution_status.h: -67001 unknown service, -67004
// allocation). Negative codes are errors. Constants only.
#pragma once

#include <cstdint>

namespace tarvel {

constexpr int32_t kStatusBadDescription = -67012;     // unreadable, missing or refused key
constexpr int32_t kStatusPlatformMismatch = -67031;   // not built for "Windows x64"
constexpr int32_t kStatusInvalidServiceType = -67032;
constexpr int32_t kStatusNameInUse = -67033;          // name or alias of a loaded service

}  // namespace tarvel
