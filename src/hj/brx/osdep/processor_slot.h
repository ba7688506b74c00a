// The processor slot of the calling thread, which the per-processor family is
// built on: hj::brx::SpreadShare (one object shared like a shared_ptr),
// hj::brx::SpreadHolds (exactly one party deletes), hj::brx::SpreadCount (a
// count summed when read), hj::brx::SpreadGauge (a count of things in
// progress, never below 0) and hj::brx::ReadMostlyLock (readers lock one slot,
// writers all). The header is shared with the engine stand-in.
#pragma once

#include "per_processor/processor_slot.h"
