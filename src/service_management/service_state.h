// The life-cycle states and the types of a loaded service, with their
// display names. Constants only.
#pragma once

#include <cstdint>

namespace tarvel {

enum ServiceState : uint32_t {
  kStateStarting = 1,
  kStateStarted = 2,    // serving requests
  kStateInstalled = 3,  // loaded, not started yet
  kStateUninstalling = 4,
  kStateUninstalled = 5,
  kStateStopping = 6,  // paused or stopped
  kStateStopped = 7,   // being deleted
  kStateAborting = 8,
  kStateInvalid = 9,  // just constructed
};

// "STARTING" ... "INVALID"; null outside 1 to 9.
const char* GetServiceStateName(uint32_t state);

enum ServiceType : uint32_t {
  kServiceZorvRest = 1,
  kServiceCRest = 2,
  kServiceSoapRpc = 3,
  kServiceSoapDocLit = 4,
  kServiceInvalid = 5,
};

}  // namespace tarvel
