// The engine's flattened variant form of a VarData: a type descriptor of
// 16-bit units (its length in bytes, then flags and type code in one unit,
// then the type's own units) and data with big-endian numbers. Handled: void,
// the integer and floating-point scalars, boolean and string; anything else
// is UnableToConvert. Keeps no state; safe from any thread.
#pragma once

#include <cstdint>

#include "sarn/qdstatic/var_data.h"

// Decodes a descriptor and its data. Throws SyntaxError for a descriptor or
// data that is short, has trailing units or a bad length, UnableToConvert
// for a type not handled. Strings become kind 4101, or 4102 with wideTexts.
VarData KRVariantToVarData(const uint16_t* descriptorBegin, const uint16_t* descriptorEnd,
                           const uint8_t* dataBegin, const uint8_t* dataEnd,
                           bool wideTexts = false);

// The descriptor's units and the data's bytes that value flattens to;
// UnableToConvert for a kind or representation without a flattened form.
void FlattenedSize(const VarData& value, uint32_t& descriptorUnits, uint32_t& dataBytes);
// Write into buffers of those sizes; BufferOverflow when one is too small.
void WriteTypeDescriptor(const VarData& value, uint16_t* begin, uint16_t* end);
void WriteFlattenedData(const VarData& value, uint8_t* begin, uint8_t* end);
