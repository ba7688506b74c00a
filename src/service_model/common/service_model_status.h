// Status codes that the service model reports through a status chain.
// Negative codes are errors; the table grows with the subsystem.
#pragma once

#include <cstdint>

namespace belmix {

// Distinct from the foundation's hj::brx::kStatusOutOfMemory (0x8ABC7018).
constexpr int32_t kStatusModelOutOfMemory = -67500;
constexpr int32_t kStatusParseFailure = -67501;
// A text that does not convert to a value, or a value without a text.
constexpr int32_t kStatusConversionFailure = -67502;
constexpr int32_t kStatusUnexpectedException = -67506;  // an exception no handler expected
// Archive, file and entry-name failures of package extraction.
constexpr int32_t kStatusPackageFailure = -1;

}  // namespace belmix
