// Status codes and trace tags of status publishing. The codes belong to the
// runtime's family shared with service management and Tav execution.
#pragma once

#include <cstdint>

namespace tarvel::status {

constexpr int32_t kStatusAllocationFailure = -67004;
constexpr int32_t kStatusPointFailure = -67018;  // a point not created, or a write refused
constexpr int32_t kStatusPointException = -67023;  // an exception while loading or creating
constexpr int32_t kStatusNotFound = -67034;        // no entry for a service handle or Tav name

// Trace tags of the "tarvel" logger.
constexpr uint32_t kTagStatusDetail = 10;
constexpr uint32_t kTagStatusManager = 11;
constexpr uint32_t kTagServiceEntryDetail = 49;
constexpr uint32_t kTagServiceEntry = 50;
constexpr uint32_t kTagTavEntryDetail = 51;
constexpr uint32_t kTagTavEntry = 52;

}  // namespace tarvel::status
