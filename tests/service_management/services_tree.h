// A scratch services tree for one test: the registry points the public
// application-data folder and the engine search into a temporary folder, a
// pretend host program gets its INI file there, "webservices.ini" holds the
// options the test asks for, and packages of small services on the stand-in
// engine are built with minizip. The service-model module is started for
// the test and released after it. One per test, on the test's thread.
#pragma once

#include <string>
#include <vector>

#include "hj/brx/string_base.h"
#include "service_model/packages/zip_builder.h"
#include "support/registry_fixture.h"
#include "support/scratch_directory.h"

namespace tarvel {
class ServiceManager;
}

namespace tarvel::testing {

// A service with the web method "Version" (GET /version) that answers
// version, further web methods "T2" ... up to tavs in all, and, when busy,
// an auxiliary Tav that runs until it is aborted.
struct ServiceLayout {
  std::string name;
  std::string version = "1";
  bool busy = false;
  int tavs = 1;
};

class ServicesTree {
 public:
  // options: lines of section "WebServices" ("ShutdownTimeout=500\n").
  explicit ServicesTree(const std::string& options = std::string());
  ~ServicesTree();
  ServicesTree(const ServicesTree&) = delete;
  ServicesTree& operator=(const ServicesTree&) = delete;

  // Paths below "Web Services Orlo 64-bit": UserServices/install/...
  std::string Install(const std::string& relative = std::string()) const;
  std::string Deployed(const std::string& relative = std::string()) const;
  std::string System(const std::string& relative = std::string()) const;
  std::string Temp(const std::string& relative = std::string()) const;
  const hj::support::ScratchDirectory& Scratch() const { return scratch_; }

  // The files of the service's directory, as a package holds them.
  static std::vector<belmix::test::ZipEntry> ServiceFiles(const ServiceLayout& layout);
  // Writes a package into the install folder; answers its path.
  std::string DropPackage(const std::string& fileName, const ServiceLayout& layout) const;
  std::string DropPackage(const std::string& fileName,
                          const std::vector<belmix::test::ZipEntry>& entries) const;
  // Lays the service's files out as a directory (an installed instance).
  void WriteServiceDirectory(const std::string& directory, const ServiceLayout& layout) const;
  // Sets the last-write time of a file or directory to seconds since 1970.
  static void SetTime(const std::string& path, long seconds);
  // The names in a directory, sorted; empty when it does not exist.
  static std::vector<std::string> Names(const std::string& directory);
  // Whether runs Tav runs are inside the stand-in engine, waiting up to 10 s.
  static bool WaitEngineRuns(int32_t runs);
  // The host program's INI file, and a file beside it.
  void WriteHostIni(const std::string& text) const;
  void WriteHostFile(const std::string& name, const std::string& text) const;
  static hj::brx::WString Wide(const std::string& text) { return hj::brx::WString(text.c_str()); }

 private:
  std::string Tree(const std::string& relative) const;

  hj::support::ScratchDirectory scratch_;
};

// GET /<service>/version through the registry: the version the Tav answers,
// "not found" when no started service claims it, else "error <code>".
std::string CallVersion(ServiceManager& manager, const std::string& service);

}  // namespace tarvel::testing
