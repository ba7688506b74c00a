/*
 * Finds out whether a service runs by looking for its named mutex, starts it when the mutex is
 * missing, then polls for the mutex. Only the mutex counts as success, since the start request
 * returns no result.
 */
#include "publishing/run_service.h"

#include <chrono>
#include <thread>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/registry.h"
#include "osservices/os_services.h"
#include "publishing/kernel_object_name.h"

namespace ukm {

const wchar_t* const kTimeServiceName = L"HJTimeService";
const wchar_t* const kHistoricalDatabaseServiceName = L"HJVostrel4";

namespace {
constexpr int kWaitChecks = 40;
constexpr auto kWaitStep = std::chrono::milliseconds(100);
}  // namespace

hj::brx::WString ServiceDiscoveryName() {
  const auto configured = hj::brx::osdep::TryReadRegString(
      hj::brx::osdep::RegKey::kLocalMachine, hj::brx::WString(L"Software\\Veltrane\\SarnXT"),
      hj::brx::WString(L"DiscoveryServiceName"));
  // A value that is present but empty counts as not set.
  if (configured && !configured->IsEmpty()) return *configured;
  return hj::brx::WString(L"HJTolbry");
}

bool IsServiceRunning(const hj::brx::WString& serviceName) {
  return HjNamedMutexExists(hj::brx::NString(MakeKernelObjectName(serviceName)).c_str());
}

void StartWindowsService(const hj::brx::WString& serviceName, int argumentCount,
                         const char* const* arguments) {
  HjStartService(hj::brx::NString(serviceName).c_str(), argumentCount, arguments);
}

void EnsureServiceRuns(const hj::brx::WString& serviceName) {
  if (IsServiceRunning(serviceName)) return;
  StartWindowsService(serviceName, 0, nullptr);
  // Checked at once, so a service that is already up costs no sleep.
  if (IsServiceRunning(serviceName)) return;
  // 40 steps of 100 ms make 4.0 s; the step after the loop brings the wait before the failure to
  // 4.1 s.
  for (int check = 0; check < kWaitChecks; ++check) {
    std::this_thread::sleep_for(kWaitStep);
    if (IsServiceRunning(serviceName)) return;
  }
  std::this_thread::sleep_for(kWaitStep);
  throw hj::brx::exception::SetLocation(hj::brx::exception::ServiceFailure(),
                                        "sarn\\qdstatic\\services2", 71);
}

RunService::RunService(const hj::brx::WString& serviceName) { EnsureServiceRuns(serviceName); }

}  // namespace ukm
