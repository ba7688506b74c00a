// The date of a signed request, "X_HJ_DATE": "YYYY-MM-DD HH:MM:SS" in UTC, each
// field with at least one digit (leading zeros may be left out), optionally
// followed by "Z", and nothing else. Pure arithmetic, whatever the server's
// time zone; thread-safe.
#pragma once

#include <string>

#include "hj/brx/abs_time.h"

namespace tarvel {

// The time of text; false with the syntax reason for anything else, also for
// fields out of range (month 13, February 30, hour 24) and a null text.
bool ParseAuthDateHeader(const char* text, hj::brx::AbsTime& time, std::string& reason);

}  // namespace tarvel
