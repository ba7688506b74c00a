// A registry for tests: the engine search pointed at the built stand-in
// engines, a ServiceManager with its application server, the fixture
// services of tests/fixtures/services copied into a scratch folder (the
// C_REST test library beside its description), and a recorder of the
// services' status events. One per test, on the test's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/engine_environment.h"
#include "execution/tav_calls/tav_call_hooks.h"
#include "hj/brx/status_chain.h"
#include "service_management/service_manager.h"
#include "service_management/service_status_events.h"
#include "service_management/web_service.h"
#include "service_model/values/tav_info.h"

namespace tarvel::testing {

class RecordingStatusEvents : public ServiceStatusEvents {
 public:
  void EventServiceLoaded(WebService& service) override {
    Add("loaded", service.getServiceHandle());
  }
  void EventServiceResumed(uint32_t handle) override { Add("resumed", handle); }
  void EventServicePaused(uint32_t handle) override { Add("paused", handle); }
  void EventServiceStopped(uint32_t handle) override { Add("stopped", handle); }
  std::vector<std::string> Take();

 private:
  void Add(const char* what, uint32_t handle);
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// Begins and ends of Tav calls, auxiliary Tavs included; tests wait on them.
class CallEvents : public TavCallEvents {
 public:
  void EventTavInstanceBegin(uint32_t serviceHandle, const hj::brx::WString& tavName) override;
  void EventTavInstanceEnd(uint32_t serviceHandle, const hj::brx::WString& tavName,
                           hj::brx::AbsTime duration) override;
  // Whether that many calls began (ended), waiting up to 10 s.
  bool WaitBegins(int count);
  bool WaitEnds(int count);
  int Ends();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int begins_ = 0;
  int ends_ = 0;
};

class ServiceWorld {
 public:
  ServiceWorld();
  ~ServiceWorld();
  ServiceWorld(const ServiceWorld&) = delete;
  ServiceWorld& operator=(const ServiceWorld&) = delete;

  // Copies the fixture folder into the system root of the scratch services
  // tree (or the deployed root) as <dir> (dir defaults to the fixture's name), and the built C_REST
  // test library of that name ("Orders", "VURIDizUdeva") when one is given;
  // answers the copy's path.
  std::string CopyFixture(const std::string& fixture, const std::string& dir = std::string(),
                          const char* library = nullptr) const;
  // Replaces the first `from` in the copy's description with `to` (a
  // missing `from` fails the test).
  void EditDescription(const std::string& dir, const std::string& from,
                       const std::string& to) const;
  std::string DirectoryOf(const std::string& dir) const;
  // Copies made from now on go below the deployed root instead, where user
  // packages are installed.
  void UseDeployedRoot() { root_ = "UserServices/deployed/"; }

  // Builds a service from the copy without entering it in the registry.
  std::unique_ptr<WebService> Construct(const std::string& dir, hj::brx::StatusChain& status);
  // Creates, enters and (when asked) starts it; its handle, or 0 when not loaded.
  uint32_t Load(const std::string& dir, bool start = true);
  // Stops the service, waits for its calls and takes it out of the registry.
  void Unload(const std::wstring& name);

  ServiceManager& Manager() { return *manager_; }
  RecordingStatusEvents& Events() { return events_; }
  const EngineEnvironment& Environment() const { return environment_; }
  CallEvents& Calls() { return calls_; }
  // The calls the copy of the C_REST library in dir has seen.
  std::string LibraryLog(const std::string& dir, const char* library = "Orders") const;

 private:
  EngineEnvironment environment_;
  RecordingStatusEvents events_;
  CallEvents calls_;
  std::unique_ptr<ServiceManager> manager_;
  uint32_t nextHandle_ = 9000;
  std::string root_ = "HJ_SystemServices/";
};

// A request matched through the registry: its service's handle and the clone
// of the Tav it names (null when none matches).
struct MatchedTav {
  uint32_t handle = 0;
  std::unique_ptr<belmix::TavInfo> clone;
};
MatchedTav MatchTav(ServiceManager& manager, const char* url, RoutingTemplate::HTTPMethod method,
                    hj::brx::StatusChain& status);

}  // namespace tarvel::testing
