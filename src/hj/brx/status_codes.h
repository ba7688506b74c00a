// Status codes of the foundation's failures, as they travel in a StatusChain's
// code and in the exceptions' StatusCode.
#pragma once

#include <cstdint>

namespace hj::brx {

constexpr int32_t kStatusOk = 0;
constexpr int32_t kStatusUnspecified = -1;
// The unsigned literal is above the int32_t maximum, hence the cast. Its top bit is set, so the
// result is negative and IsError holds: 0x8ABC7004 becomes -1967362044, which is the number
// CauseOf prints when there is no description.
constexpr int32_t kStatusSyntaxError = static_cast<int32_t>(0x8ABC7004u);
constexpr int32_t kStatusServiceFailure = static_cast<int32_t>(0x8ABC7006u);
constexpr int32_t kStatusOutOfRange = static_cast<int32_t>(0x8ABC7007u);
// The values have gaps, so a code cannot be worked out from its neighbour's.
constexpr int32_t kStatusAlreadyExists = static_cast<int32_t>(0x8ABC7009u);
constexpr int32_t kStatusNotFound = static_cast<int32_t>(0x8ABC700Au);
constexpr int32_t kStatusInvalidOperation = static_cast<int32_t>(0x8ABC700Eu);
constexpr int32_t kStatusInvalidArgument = static_cast<int32_t>(0x8ABC700Fu);
constexpr int32_t kStatusInitializationFailure = static_cast<int32_t>(0x8ABC7010u);
constexpr int32_t kStatusDeserialization = static_cast<int32_t>(0x8ABC7014u);
constexpr int32_t kStatusBufferOverflow = static_cast<int32_t>(0x8ABC7017u);
constexpr int32_t kStatusOutOfMemory = static_cast<int32_t>(0x8ABC7018u);
constexpr int32_t kStatusAccessDenied = static_cast<int32_t>(0x8ABC7019u);
constexpr int32_t kStatusMissingExport = static_cast<int32_t>(0x8ABC7021u);
constexpr int32_t kStatusInvalidLocale = static_cast<int32_t>(0x8ABC7024u);
constexpr int32_t kStatusInvalidSequence = static_cast<int32_t>(0x8ABC7030u);
constexpr int32_t kStatusBadGuidString = static_cast<int32_t>(0x8ABC7032u);
// Also negative, -2147467259, but not equal to kStatusUnspecified, so a comparison with one does
// not match the other.
constexpr int32_t kStatusFail =
    static_cast<int32_t>(0x80004005u);  // E_FAIL, preset of interface calls

}  // namespace hj::brx
