// MD5 digests as the web server writes them: 32 lower-case hexadecimal digits,
// for modules that compare digest texts. Keeps no state; thread-safe.
#pragma once

#include "webserver/ma_api.h"

extern "C" {

// The digest of length bytes as a new text for mprFree, or null when length < 0.
MA_API char* maMD5binary(const uchar* buf, int length);

}  // extern "C"
