// Percent-decoding of URL text for modules; the host has already decoded the
// request path, so this is for query and form text. Thread-safe.
#pragma once

#include "webserver/ma_api.h"

extern "C" {

// Decodes url into decoded (size bytes, always terminated; longer results are cut)
// and returns decoded. "%xx" becomes its byte and an invalid escape stays as it is.
// With isUrl a '+' stays '+' (paths); otherwise it becomes a space (query and form
// text). multipleArgs is accepted for compatibility; decoding is the same.
MA_API char* maUrlDecode(char* decoded, int size, const char* url, bool isUrl, bool multipleArgs);

}  // extern "C"
