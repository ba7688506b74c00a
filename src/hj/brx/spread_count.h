// SpreadCount: a count that many threads change at once, summed when read;
// the header is shared with the engine stand-in.
#pragma once

#include "per_processor/spread_count.h"
