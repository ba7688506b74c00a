// Status codes that the service model reports through a status chain.
// Negative codes are errors; the table grows with the subsystem.
#pragma once

#include <cstdint>

namespace belmix {

constexpr int32_t kStatusOutOfMemory = -67500;
constexpr int32_t kStatusParseFailure = -67501;
constexpr int32_t kStatusUnexpectedException = -67506;  // an exception no handler expected
// Archive, file and entry-name failures of package extraction.
constexpr int32_t kStatusPackageFailure = -1;

}  // namespace belmix
