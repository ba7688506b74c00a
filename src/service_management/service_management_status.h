// Status codes of service management beside those it shares with the engine
// bridge (execution/execution_status.h: -67001 unknown service, -67004
// allocation). Negative codes are errors. Constants only.
#pragma once

#include <cstdint>

namespace tarvel {

constexpr int32_t kStatusBadDescription = -67012;     // unreadable, missing or refused key
constexpr int32_t kStatusMoreThanOneIni = -67013;     // a service directory with two descriptions
constexpr int32_t kStatusQueueShutDown = -67015;      // a command after the queue stopped
constexpr int32_t kStatusRemoveFailed = -67016;       // a directory tree that cannot be removed
constexpr int32_t kStatusNoIni = -67017;              // a service directory without a description
constexpr int32_t kStatusCreateDirFailed = -67021;    // an instance directory that cannot be made
constexpr int32_t kStatusPlatformMismatch = -67031;   // not built for "Windows x64"
constexpr int32_t kStatusInvalidServiceType = -67032;
constexpr int32_t kStatusNameInUse = -67033;          // name or alias of a loaded service

}  // namespace tarvel
