// The checksum the engine calculates for an open Tav (Tav property 639), as
// registration and every call compare it with the one the service
// description stores. Reads through the caller's reference; any thread that
// owns it.
#pragma once

#include <cstdint>

namespace tarvel {

class I_TavRef;

constexpr int32_t kTavPropertyChecksum = 639;

// The calculated checksum into out; false when the engine could not give it.
bool ReadTavChecksum(I_TavRef& tavRef, uint32_t* out);

}  // namespace tarvel
