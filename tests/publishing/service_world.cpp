/*
 * Builds the registry text that points the code under test at a scratch folder, a networking core
 * and a service name made from the process id. The constructor makes the "pub" folder and writes
 * the text. Later additions gather in extraRegistry_, and the whole text is written again from the
 * members each time. The service mutex is separate state, held on request and released at the
 * latest by the destructor.
 */
#include "publishing/service_world.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "osservices/os_services.h"

namespace publishing::testing {

ServiceWorld::ServiceWorld(const std::string& coreVariant)
    : coreVariant_(coreVariant), serviceName_("HJTolbryTest" + std::to_string(getpid())) {
  scratch_.MakeDirectory("pub");
  WriteRegistry();
}

ServiceWorld::~ServiceWorld() { ReleaseServiceMutex(); }

std::string ServiceWorld::CoreFile(const std::string& variant) {
  return std::string(SARN_PLATFORM_DIR) + "/" + variant + "/hjsarncor.so";
}

void ServiceWorld::WriteRegistry() {
  // The extra lines go last, so added lines that open no section of their own land under SarnXT.
  const std::string text =
      "[HKEY_LOCAL_MACHINE\\Software\\Veltrane\\Common\\Installer]\n"
      "HJPUBAPPDATADIR=sz:" +
      scratch_.Path("pub") +
      "\n"
      "HJSHAREDDIR64=sz:" +
      scratch_.Path("shared") +
      "\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Veltrane\\SarnXT]\n"
      "installDir=sz:" +
      std::string(SARN_PLATFORM_DIR) + "/" + coreVariant_ +
      "\n"
      "DiscoveryServiceName=sz:" +
      serviceName_ + "\n" + extraRegistry_;
  registry_.Write(text);
}

void ServiceWorld::HoldServiceMutex() {
  // A second call keeps the handle already held; overwriting it would leave the first one with
  // nobody to close it.
  if (mutex_ < 0) mutex_ = HjCreateNamedMutex(MutexName().c_str());
}

void ServiceWorld::ReleaseServiceMutex() {
  HjCloseNamedMutex(mutex_);
  mutex_ = -1;
}

std::string ServiceWorld::InstallFolder() const {
  return scratch_.Path("pub/Web Services Orlo 64-bit/UserServices/install/");
}

std::vector<std::string> ServiceWorld::InstallFolderEntries() const {
  std::vector<std::string> names;
  // With the error code, a folder that does not exist yields an empty list instead of an
  // exception.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(InstallFolder(), ignored)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

void ServiceWorld::RegisterCompanion(const std::string& serviceName, const std::string& pidFile) {
  // For the service name "X" the command ends in "Global\X" and the pid file, the same form that
  // MutexName() gives.
  AddRegistry("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + serviceName +
              "]\nImagePath=sz:" + std::string(COMPANION_PROGRAM) + " Global\\" + serviceName +
              " " + pidFile + "\n");
}

void ServiceWorld::AddRegistry(const std::string& lines) {
  extraRegistry_ += lines;
  WriteRegistry();
}

}  // namespace publishing::testing
