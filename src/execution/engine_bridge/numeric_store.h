// Stores a double into engine terminal data of a given numeric kind
// (KR_KIND_* of the engine's numeric-kind entry). Pure; any thread.
#pragma once

#include <cstdint>

namespace tarvel {

// Signed 8-, 16- and 32-bit kinds take the value truncated toward zero to a
// 32-bit integer, the 64-bit signed and the 8-, 16- and 32-bit unsigned kinds
// truncated to a 64-bit one, each stored as its low bytes; the 64-bit
// unsigned kind reaches 2^64 - 1. Out-of-range values saturate at those
// integers' limits and NaN stores 0. Single and double keep their precision;
// Boolean stores 1 for anything but 0.0. Extended, complex and other kinds
// answer 1 and store nothing; 0 otherwise.
int32_t StoreNumber(double value, int32_t numericKind, void* data);

}  // namespace tarvel
