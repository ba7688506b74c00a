// Export macro and the few plain types shared by every header of the web server's
// module interface. What a handler module may call is marked MA_API; the rest of
// the host stays hidden inside libwebserver.so.
#pragma once

#include <cstddef>
#include <cstdint>

#define MA_API __attribute__((visibility("default")))

typedef unsigned char uchar;

// Milliseconds of the web server's monotonic clock (mprGetTime).
typedef int64_t MprTime;
