// What every application, Tav manager and auxiliary Tav of one application
// server shares: where calls report (counters and events) and the Tav
// password. Owned by the server, read-only, and outlives everything below it.
#pragma once

#include "execution/tav_calls/tav_call_hooks.h"
#include "execution/tav_calls/tav_password.h"

namespace tarvel {

struct TavEnvironment {
  TavCallHooks hooks;
  TavPassword password;
};

}  // namespace tarvel
