#include "execution/tav_calls/tav_checksum.h"

#include <cstring>

#include "execution/engine_bridge/kr_ref_interfaces.h"

namespace tarvel {

bool ReadTavChecksum(I_TavRef& tavRef, uint32_t* out) {
  // The engine writes a 32-bit number into the slot, not a handle: nothing
  // is disposed afterwards.
  uint64_t slot = 0;
  uint32_t error = 0;
  if (tavRef.GetPropertyHandle(kTavPropertyChecksum, &slot, &error) != S_OK) return false;
  uint32_t checksum;
  std::memcpy(&checksum, &slot, sizeof checksum);
  *out = checksum;
  return true;
}

}  // namespace tarvel
