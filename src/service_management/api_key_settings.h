// The credentials and the timestamp window of the API-key check, as the
// service registry reads them at start-up from the host program's INI file
// ("Korlan", "webservices.SecurityAPIKey" and
// "webservices.ValidTimestampWindow"). A plain value copied per check; no
// built-in credentials. Never trace the secret key.
#pragma once

#include <cstdint>

#include "hj/brx/string_base.h"

namespace tarvel {

struct ApiKeySettings {
  hj::brx::WString accessId;   // empty: no request passes
  hj::brx::WString secretKey;  // empty: no request passes
  int32_t validTimestampWindowMinutes = 15;
};

}  // namespace tarvel
