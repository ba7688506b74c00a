// A scratch world for tests of networking start-up and package transfer: a
// registry file whose folders lie in a scratch directory, a companion-service
// name of this process's own (so parallel tests never meet), and helpers that
// hold that service's mutex or register the companion program for it. Puts
// the registry back at the end. One per test, on the test's thread.
#pragma once

#include <string>
#include <vector>

#include "hj/brx/string_base.h"
#include "support/registry_fixture.h"
#include "support/scratch_directory.h"

namespace publishing::testing {

class ServiceWorld {
 public:
  // coreVariant: the folder below the networking stand-ins that the registry
  // names as the core's install folder ("core", "no_export", ...).
  explicit ServiceWorld(const std::string& coreVariant = "core");
  ~ServiceWorld();
  ServiceWorld(const ServiceWorld&) = delete;
  ServiceWorld& operator=(const ServiceWorld&) = delete;

  const hj::support::ScratchDirectory& Scratch() const { return scratch_; }
  // The discovery service's bare name and its mutex name ("Global\" + name).
  const std::string& ServiceName() const { return serviceName_; }
  std::string MutexName() const { return "Global\\" + serviceName_; }
  // Holds the discovery service's mutex, as a running service does.
  void HoldServiceMutex();
  void ReleaseServiceMutex();
  // The install folder, with a trailing '/'.
  std::string InstallFolder() const;
  // Names in the install folder, sorted.
  std::vector<std::string> InstallFolderEntries() const;
  // Registers the companion program for serviceName, writing its pid to pidFile.
  void RegisterCompanion(const std::string& serviceName, const std::string& pidFile);
  // Adds registry-file lines (sections and values) to the registry.
  void AddRegistry(const std::string& lines);

  static std::string CoreFile(const std::string& variant = "core");

 private:
  void WriteRegistry();

  hj::support::ScratchDirectory scratch_;
  std::string coreVariant_;
  std::string serviceName_;
  std::string extraRegistry_;
  int mutex_ = -1;
  hj::support::RegistryFixture registry_{scratch_};
};

}  // namespace publishing::testing
