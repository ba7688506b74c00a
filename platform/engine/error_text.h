// Writes a message into the caller's error-text buffer of the engine's C
// interface, bounded to its 256 characters; a null buffer is left alone.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "engine/kr_engine_types.h"

namespace krengine {

__attribute__((format(printf, 2, 3))) inline void WriteError(char* buffer, const char* format,
                                                             ...) {
  if (!buffer) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, KR_ERROR_TEXT_SIZE, format, args);
  va_end(args);
}

}  // namespace krengine
