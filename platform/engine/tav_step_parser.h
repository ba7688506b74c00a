// Parses one "Step" statement of a Tav file against the terminals declared
// before it, checking operand types so that a loaded Tav never meets a type
// fault while it runs. Stateless.
#pragma once

#include <string>

#include "tav_definition.h"

namespace krengine {

// Whether `copy` may take a value of type `source` into `target`; when not,
// `fault` may say why.
bool CanCopy(const TypeDesc& target, const TypeDesc& source, std::string* fault);

bool ParseStep(TokenCursor& cursor, const TavDefinition& tav, Step* out, ParseError* error);

}  // namespace krengine
