// Numbers in the engine's memory: read any numeric kind as a long double
// (exact for every 64-bit integer), store one with saturation (NaN stores 0
// in integers), and convert to and from text. Unaligned-safe; no state.
#pragma once

#include <string>

#include "type_desc.h"

namespace krengine {

// Complex kinds read their real part and store an imaginary part of 0.
long double ReadNumberAt(Kind kind, const void* slot);
void WriteNumberAt(Kind kind, void* slot, long double value);
// Atomic read and write for terminals another thread may touch while a Tav
// runs (the Stop input, a loop counter); kinds of at most 8 bytes only.
bool IsAtomicNumber(Kind kind);
long double ReadNumberAtomic(Kind kind, const void* slot);
void WriteNumberAtomic(Kind kind, void* slot, long double value);

// Integers and Bool as decimal integers; floats with the fewest digits that
// read back to the same value.
std::string FormatNumber(Kind kind, long double value);
// Leading number of the text; 0 when there is none.
long double ParseNumber(const std::string& text);

}  // namespace krengine
