// Parses the data type of a terminal: a scalar name (I8 ... DBL, EXT, CSG,
// CDB, CXT, Bool, String, Path, Timestamp), Cluster(field, ...) with
// optional "name:" before each field, AnalogWaveform(sample), or
// DigitalWaveform, each optionally followed by array dimensions [] [,] ...
// Stateless; the descriptors go into the caller's TypeTable.
#pragma once

#include "tav_lexer.h"
#include "type_desc.h"

namespace krengine {

constexpr uint32_t kMaxArrayDims = 32;

// Unknown type names fail with KR_ERR_UNKNOWN_TYPE, other faults with
// KR_ERR_MALFORMED.
bool ParseType(TokenCursor& cursor, TypeTable& types, TypeDesc** out, ParseError* error);

}  // namespace krengine
