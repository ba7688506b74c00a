// Start and stop of the service-model module: its "belmix" trace logger and
// the options object, shared by reference count. Init and Release take the
// module's lock; the options object is read without it once started.
#pragma once

#include "hj/brx/status_chain.h"
#include "service_model/common/options.h"

namespace belmix {

// Adds a user. The first user creates the logger and the options object and
// loads the options from the file; -67500 when memory is short.
void InitBelmix(hj::brx::StatusChain& status);

// Drops a user; the last one deletes the logger and the options object.
void ReleaseBelmix();

// The current options object; none with -67500 when the module is not
// started, none with the status unchanged when it already holds an error.
Options* GetOptions(hj::brx::StatusChain& status);

}  // namespace belmix
