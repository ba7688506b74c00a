// The web server's log and clock. mprLog writes one printf-style message when its
// level is at or below the configured log level (0 errors ... 9 everything);
// thread-safe.
#pragma once

#include "webserver/ma_api.h"

extern "C" {

MA_API void mprLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Milliseconds of a monotonic clock; the clock that session times are kept in.
MA_API MprTime mprGetTime();

}  // extern "C"
