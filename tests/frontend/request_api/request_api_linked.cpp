// Keeps every request-API export in a test program that links the front end
// statically, so that the engine and service libraries find them at run time.
#include "frontend/request_api/request_api.h"

#define KRWS_KEEP(name, type) reinterpret_cast<const void*>(&name),
extern const void* const kKeepRequestApi[];
const void* const kKeepRequestApi[] = {KRWS_REQUEST_API(KRWS_KEEP)};
#undef KRWS_KEEP
