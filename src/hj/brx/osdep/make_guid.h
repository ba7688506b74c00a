// Creation of new GUIDs from the system's random source, which tests can
// replace to make the bytes known or the source fail. Thread-safe.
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
