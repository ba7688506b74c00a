// A scratch world in which the whole runtime starts in the test process: the
// registry of the package-transfer world plus the stand-in engine, the
// options file, and the discovery service's mutex held as a running service
// holds it. One per test, on the test's thread.
#pragma once

#include <string>

#include "publishing/service_world.h"

namespace tarvel::testing {

class RuntimeWorld {
 public:
  // coreVariant: the networking core the registry names ("core", "no_export", ...).
  explicit RuntimeWorld(const std::string& coreVariant = "core");

  publishing::testing::ServiceWorld& Services() { return world_; }
  // Writes "webservices.ini" with these "key=value" lines in its section.
  void WriteOptions(const std::string& lines);
  // Puts the server-point library into the maker's shared folder.
  void InstallServerPoints();
  // The services tree's folders.
  std::string DeployedRoot() const;
  std::string InstallFolder() const { return world_.InstallFolder(); }

 private:
  publishing::testing::ServiceWorld world_;
};

}  // namespace tarvel::testing
