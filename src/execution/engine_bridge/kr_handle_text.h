// Text in and out of the engine's string handles: a handle is the address of
// a master pointer to a block of a signed 32-bit byte count and that many
// bytes, not terminated. The handles belong to the engine; these helpers
// only call its entries. Any thread.
#pragma once

#include <cstdint>

#include "engine/kr_engine_types.h"
#include "hj/brx/string_base.h"

namespace tarvel {

class KRCIntFunctions;

// Puts exactly the bytes of text (null: none) into *handle, creating it when
// *handle is null; the engine's result (1 for a text beyond 2^31 bytes).
int32_t PutHandleText(const KRCIntFunctions& functions, KRHandle* handle, const char* text);

// The handle's bytes; empty for a null handle or block and for a negative count.
hj::brx::NString ReadHandleText(const KRCIntFunctions& functions, KRHandle handle);

// Disposes a handle the system obtained or made; null does nothing.
void DisposeHandle(const KRCIntFunctions& functions, KRHandle handle);

}  // namespace tarvel
