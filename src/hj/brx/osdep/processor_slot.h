// The processor slot of the calling thread, which the per-processor family
// is built on; the header is shared with the engine stand-in.
#pragma once

#include "per_processor/processor_slot.h"
