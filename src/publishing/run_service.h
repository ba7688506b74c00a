// Starters of the maker's companion services: constructing one returns when
// its service runs, starting it through the service control manager when it
// does not and waiting for its named mutex; ServiceFailure when it does not
// come up within about 4.1 s. Built and destroyed on one thread; destroying a
// starter leaves the service running.
#pragma once

#include "hj/brx/string_base.h"

namespace ukm {

// The companion services' names. Service discovery's name is the value
// "DiscoveryServiceName" of HKLM\Software\Veltrane\SarnXT when set.
hj::brx::WString ServiceDiscoveryName();
extern const wchar_t* const kTimeServiceName;
extern const wchar_t* const kHistoricalDatabaseServiceName;

// Whether the service's mutex (MakeKernelObjectName of its name) is held.
bool IsServiceRunning(const hj::brx::WString& serviceName);
// Asks the service control manager to start the service by its bare name;
// every failure is ignored (the caller's wait decides).
void StartWindowsService(const hj::brx::WString& serviceName, int argumentCount,
                         const char* const* arguments);

class RunService {
 public:
  virtual ~RunService() = default;
  RunService(const RunService&) = delete;
  RunService& operator=(const RunService&) = delete;

 protected:
  explicit RunService(const hj::brx::WString& serviceName);
};

class RunTolbry final : public RunService {
 public:
  RunTolbry() : RunService(ServiceDiscoveryName()) {}
};

class RunTimeService final : public RunService {
 public:
  RunTimeService() : RunService(kTimeServiceName) {}
};

class RunVostrel4Service final : public RunService {
 public:
  RunVostrel4Service() : RunService(kHistoricalDatabaseServiceName) {}
};

// What RunService does for any name, for callers that start a service by name.
void EnsureServiceRuns(const hj::brx::WString& serviceName);

}  // namespace ukm
