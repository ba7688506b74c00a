/*
 * Lays out in a scratch folder what a runtime start looks for: the engine's registry entry, the
 * service folders and the held mutex. The constructor does this part; a test adds options or the
 * server-point library afterwards, before it starts the runtime.
 */
#include "frontend/module/runtime_world.h"

#include <filesystem>

namespace tarvel::testing {

RuntimeWorld::RuntimeWorld(const std::string& coreVariant) : world_(coreVariant) {
  world_.AddRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\Korlan Run-Time\\9.0]\nPath=sz:" +
                     std::string(KR_ENGINE_DIR) + "/9.0\n");
  world_.Scratch().MakeDirectory("pub/Web Services Orlo 64-bit/UserServices/deployed");
  world_.Scratch().MakeDirectory("pub/Web Services Orlo 64-bit/UserServices/install");
  world_.HoldServiceMutex();
}

void RuntimeWorld::WriteOptions(const std::string& lines) {
  world_.Scratch().WriteFile("pub/Web Services Orlo 64-bit/webservices.ini",
                             "[WebServices]\n" + lines);
}

// Call it once per world: create_symlink throws when the link already exists.
void RuntimeWorld::InstallServerPoints() {
  world_.Scratch().MakeDirectory("shared");
  std::filesystem::create_symlink(std::string(HJ_SERVER_POINTS_DIR) + "/hjmorvpce.so",
                                  world_.Scratch().Path("shared/hjmorvpce.so"));
}

std::string RuntimeWorld::DeployedRoot() const {
  return world_.Scratch().Path("pub/Web Services Orlo 64-bit/UserServices/deployed");
}

}  // namespace tarvel::testing
