// Status codes and trace tags of status publishing. The codes belong to the
// runtime's family shared with service management and Tav execution.
#pragma once

#include <cstdint>

namespace tarvel::status {

constexpr int32_t kStatusAllocationFailure = -67004;
constexpr int32_t kStatusPointFailure = -67018;  // a point not created, or a write refused
constexpr int32_t kStatusPointException = -67023;  // an exception while loading or creating
constexpr int32_t kStatusNotFound = -67034;        // no entry for a service handle or Tav name

}  // namespace tarvel::status
