// How a Korlan data type of a Tav description shows in the engine: the type
// code in the terminal's type descriptor and, for numbers, the numeric kind.
// Values are copied only into and out of terminals whose engine type matches
// what the description declares, so a wrong description cannot make the
// copy read or write a slot as something it is not. Constants; any thread.
#pragma once

#include <cstdint>

#include "engine/kr_engine_types.h"
#include "service_model/values/kr_data_type.h"

namespace tarvel {

// The engine type code of type (KR_TYPE_*); 0 for a type the engine lacks.
uint16_t EngineTypeCodeOf(belmix::KRDataType type);

// The numeric kind of a scalar type (KR_KIND_*); KR_KIND_NOT_NUMERIC otherwise.
int32_t NumericKindOf(belmix::KRDataType type);

// desc is not null and its engine type code is the one of type.
bool TerminalHasType(belmix::KRDataType type, KRTypeDesc desc);

// The low byte of the descriptor's type code; 0 for null.
uint16_t EngineTypeCode(KRTypeDesc desc);

}  // namespace tarvel
