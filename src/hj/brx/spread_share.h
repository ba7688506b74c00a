// SpreadShare: one object shared with many threads like a shared_ptr, with a
// count per processor; the header is shared with the engine stand-in.
#pragma once

#include "per_processor/spread_share.h"
