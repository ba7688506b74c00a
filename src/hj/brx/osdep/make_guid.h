// Creation of new GUIDs from the system's random source. Thread-safe.
#pragma once

#include <cstddef>

#include "hj/brx/guid.h"

namespace hj::brx::osdep {

// A random version-4 GUID; throws InitializationFailure when the random source fails.
GUID MakeGUID();

// Replaces the random source (null restores the system's). The source fills
// the buffer and returns false on failure.
using RandomSource = bool (*)(void* buffer, size_t bytes);
void SetRandomSourceForTest(RandomSource source);

}  // namespace hj::brx::osdep
