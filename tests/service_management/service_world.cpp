/*
 * Sets up a service registry over a scratch folder and drives it the way the administration side
 * does. Fixtures are copied and edited on disk first, then Load creates, enters and starts a
 * service from the copy, and Unload stops it and takes it out again; an edit has to come before
 * the load that reads it. Status changes and Tav calls are reported back through two recorders,
 * each guarded by its own mutex because calls may run on other threads. MatchTav does the first
 * half of a request and leaves the run to the test.
 */
#include "service_management/service_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hj/brx/osdep/shared_library.h"
#include "support/files.h"

namespace tarvel::testing {

namespace {

using hj::brx::NString;
using hj::brx::StatusChain;

using hj::support::ReadFile;

}  // namespace

std::vector<std::string> RecordingStatusEvents::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> taken;
  // Swapping under the lock empties the record, so each event is handed out once and the next call
  // sees only later ones.
  taken.swap(events_);
  return taken;
}

void RecordingStatusEvents::Add(const char* what, uint32_t handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Gives entries such as "loaded 2990".
  events_.push_back(std::string(what) + " " + std::to_string(handle));
}

void CallEvents::EventTavInstanceBegin(uint32_t, const hj::brx::WString&) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++begins_;
  // Waiters for begins and for ends share one condition variable, so all are woken and each checks
  // its own count.
  changed_.notify_all();
}

void CallEvents::EventTavInstanceEnd(uint32_t, const hj::brx::WString&, hj::brx::AbsTime) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++ends_;
  changed_.notify_all();
}

// The count is a total since construction, not since the last wait: after two calls WaitBegins(2)
// returns at once, and waiting for another one takes WaitBegins(3).
bool CallEvents::WaitBegins(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return begins_ >= count; });
}

bool CallEvents::WaitEnds(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return ends_ >= count; });
}

int CallEvents::Ends() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ends_;
}

ServiceWorld::ServiceWorld() {
  // Comes first, so that the registry file is in place when the application server is created.
  environment_.UseRegistry("registry/built_engines_services_tree.ini");
  manager_ = std::make_unique<ServiceManager>();
  manager_->setStatusEvents(&events_);
  StatusChain status;
  manager_->CreateApplicationServer(TavPassword(), calls_, status);
  EXPECT_EQ(status.code, 0);
}

// The manager holds on to events_ and calls_, so it goes first, while both still exist. The
// explicit reset keeps this independent of the order of the members.
ServiceWorld::~ServiceWorld() { manager_.reset(); }

// In the system root (unless told otherwise), where the system-administration
// service must lie.
std::string ServiceWorld::DirectoryOf(const std::string& dir) const {
  return environment_.Path("pub/Web Services Orlo 64-bit/" + root_ + dir);
}

std::string ServiceWorld::CopyFixture(const std::string& fixture, const std::string& dir,
                                      const char* library) const {
  const std::string target = DirectoryOf(dir.empty() ? fixture : dir);
  std::filesystem::create_directories(target);
  // Copying over an existing directory replaces files of the same name and leaves others in place.
  std::filesystem::copy(
      std::string(HJ_FIXTURES_DIR "/services/") + fixture, target,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  if (library != nullptr) {
    const std::string file = std::string("/") + library + ".so";
    std::filesystem::copy_file(CREST_LIBRARY_DIR + file, target + file,
                               std::filesystem::copy_options::overwrite_existing);
  }
  return target;
}

void ServiceWorld::EditDescription(const std::string& dir, const std::string& from,
                                   const std::string& to) const {
  const std::string path = DirectoryOf(dir) + "/WebService.ini";
  std::string text = ReadFile(path);
  const size_t at = text.find(from);
  // Ends only this helper, before replace would throw on npos; the calling test goes on with the
  // failure recorded.
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  // The temporary stream closes at the end of the statement, so a load right after this sees the
  // whole text.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Numbers these services itself, the first one 9001, since the manager hands out handles only for
// services it creates.
std::unique_ptr<WebService> ServiceWorld::Construct(const std::string& dir, StatusChain& status) {
  const std::string path = DirectoryOf(dir);
  return std::make_unique<WebService>(
      NString(path.c_str()), NString((path + "/WebService.ini").c_str()),
      manager_->getApplicationServer(), ++nextHandle_, *manager_, status);
}

uint32_t ServiceWorld::Load(const std::string& dir, bool start) {
  const std::string path = DirectoryOf(dir);
  StatusChain status;
  std::shared_ptr<WebService> service = manager_->CreateWebService(
      NString(path.c_str()), NString((path + "/WebService.ini").c_str()), status);
  // The reason for the failure stays in the local status; the caller sees only 0.
  if (service == nullptr) return 0;
  manager_->InsertWebService(service, status);
  EXPECT_EQ(status.code, 0);
  if (start) service->Start(status);
  return service->getServiceHandle();
}

void ServiceWorld::Unload(const std::wstring& name) {
  StatusChain status;
  WebService* service = manager_->GetWebServiceByName(hj::brx::WString(name.c_str()), status);
  ASSERT_NE(service, nullptr);
  service->StopRequest(status);
  // Calls still running after the wait are stopped the hard way before the service leaves the
  // registry.
  if (!service->WaitOnNoActiveThreads(1000)) service->HammerStop(status);
  manager_->TakeWebService(hj::brx::WString(name.c_str()), status).reset();
}

std::string ServiceWorld::LibraryLog(const std::string& dir, const char* name) const {
  const std::string path = DirectoryOf(dir) + "/" + name + ".so";
  hj::brx::osdep::SharedLibrary library(hj::brx::WString(path.c_str()));
  using LogFn = const char* (*)();
  auto log = reinterpret_cast<LogFn>(library.GetProcAddress("CRestCallLogForTest", true));
  // The log text is copied into the returned string before the library object closes.
  return log != nullptr ? log() : "<no library>";
}

MatchedTav MatchTav(ServiceManager& manager, const char* url, RoutingTemplate::HTTPMethod method,
                    StatusChain& status) {
  MatchedTav matched;
  hj::brx::WString name;
  ServiceType type;
  RoutingTemplate::Type kind;
  // The clone's ownership passes to the result. A static resource leaves it null although the
  // handle is set, so callers must test the clone, not the handle.
  matched.clone.reset(
      manager.MatchRequestAndFindTav(url, method, matched.handle, name, type, kind, status));
  return matched;
}

}  // namespace tarvel::testing
